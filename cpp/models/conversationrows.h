#pragma once

// ConversationRows: the rows of a ConversationList, in order.
//
// The rows are held in blocks of a few hundred, so that putting a row in or
// taking one out moves the entries of one block instead of every row after
// it; a channel opened over tens of thousands of children stays linear.
//
// Each row also keeps what its conversation had when the row was put in or
// refreshed: its parent and its name, the name's first characters case
// folded into one number. A search for a new row's place among its siblings
// reads these, which lie together, instead of visiting every conversation
// object it passes. They can go stale (a conversation renamed without its
// row being refreshed), so a place they suggest is checked against the
// conversations themselves before it is used.
//
// GUI thread only, like the list.

#include <QList>
#include <QString>
#include <QVector>

#include <algorithm>
#include <iterator>

class Conversation;

class ConversationRows
{
public:
    // The first twelve characters of a name, each case folded, four to a
    // word, in an order that is theirs; a shorter name is padded with zeros.
    // Two names with different keys compare, ignoring case, as their keys do
    // (but for characters outside the Basic Multilingual Plane, which only
    // make a suggested place fail its check); equal keys say nothing.
    struct NameKey {
        quint64 words[3] = {};
        bool operator==(const NameKey &other) const
        {
            return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2];
        }
        bool operator!=(const NameKey &other) const { return !(*this == other); }
        bool operator>(const NameKey &other) const
        {
            return std::lexicographical_compare(std::cbegin(other.words), std::cend(other.words), std::cbegin(words),
                                                std::cend(words));
        }
    };

    struct Row {
        Conversation *conversation = nullptr;
        // Only compared, never followed: the parent may be gone since.
        Conversation *parent = nullptr;
        NameKey nameKey;
        QString name;
    };

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Conversation *;
        using difference_type = std::ptrdiff_t;
        using pointer = Conversation *const *;
        using reference = Conversation *const &;

        const_iterator(const ConversationRows *rows, int block, int offset)
            : m_rows(rows)
            , m_block(block)
            , m_offset(offset)
        {
        }
        reference operator*() const { return m_rows->m_blocks.at(m_block).at(m_offset).conversation; }
        const_iterator &operator++();
        bool operator==(const const_iterator &other) const
        {
            return m_block == other.m_block && m_offset == other.m_offset;
        }
        bool operator!=(const const_iterator &other) const { return !(*this == other); }

    private:
        const ConversationRows *m_rows;
        int m_block;
        int m_offset;
    };

    static NameKey nameKey(const QString &name);

    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    Conversation *at(int row) const { return this->row(row).conversation; }
    const Row &row(int row) const;
    // -1 when the conversation has no row at or after from.
    int indexOf(Conversation *conversation, int from = 0) const;
    QList<Conversation *> mid(int first, int count) const;
    QList<Conversation *> toList() const { return mid(0, m_size); }

    // Puts conversation in before row (size() appends), reading its parent
    // and name now.
    void insert(int row, Conversation *conversation);
    void removeAt(int row);
    void clear();
    // Reads the row's parent and name again.
    void refresh(int row);

    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, m_blocks.size(), 0); }

private:
    using Block = QVector<Row>;
    static Row rowFor(Conversation *conversation);
    // The block that holds row, or the last block for row == size().
    int blockOf(int row) const;
    void renumberFrom(int block);

    QVector<Block> m_blocks;
    // The first row of each block.
    QVector<int> m_starts;
    int m_size = 0;
};

Q_DECLARE_TYPEINFO(ConversationRows::Row, Q_MOVABLE_TYPE);
