#include "conversationrows.h"

#include "conversation.h"

#include <algorithm>

namespace {

// A block splits in two past this many rows: small enough that moving a
// block's entries costs little, large enough that the blocks' starts, which
// change with every insertion, stay a short list.
constexpr int kMaxBlockRows = 512;

} // namespace

ConversationRows::const_iterator &ConversationRows::const_iterator::operator++()
{
    if (++m_offset >= m_rows->m_blocks.at(m_block).size()) {
        ++m_block;
        m_offset = 0;
    }
    return *this;
}

ConversationRows::NameKey ConversationRows::nameKey(const QString &name)
{
    NameKey key;
    const int units = std::min(name.size(), int(std::size(key.words)) * 4);
    for (int i = 0; i < units; ++i) {
        const QChar c = name.at(i);
        // A case-insensitive comparison folds a surrogate with its pair; one
        // alone is taken as it is.
        const quint64 unit = c.isSurrogate() ? c.unicode() : QChar::toCaseFolded(c.unicode());
        key.words[i / 4] |= unit << (16 * (3 - i % 4));
    }
    return key;
}

const ConversationRows::Row &ConversationRows::row(int row) const
{
    const int block = blockOf(row);
    return m_blocks.at(block).at(row - m_starts.at(block));
}

int ConversationRows::indexOf(Conversation *conversation, int from) const
{
    if (from < 0 || from >= m_size)
        return -1;
    for (int block = blockOf(from); block < m_blocks.size(); ++block) {
        const Block &rows = m_blocks.at(block);
        for (int offset = std::max(0, from - m_starts.at(block)); offset < rows.size(); ++offset)
            if (rows.at(offset).conversation == conversation)
                return m_starts.at(block) + offset;
    }
    return -1;
}

QList<Conversation *> ConversationRows::mid(int first, int count) const
{
    QList<Conversation *> result;
    first = std::max(0, first);
    count = std::min(count, m_size - first);
    if (count <= 0)
        return result;
    result.reserve(count);
    for (int block = blockOf(first); block < m_blocks.size() && result.size() < count; ++block) {
        const Block &rows = m_blocks.at(block);
        for (int offset = std::max(0, first - m_starts.at(block)); offset < rows.size() && result.size() < count;
             ++offset)
            result.append(rows.at(offset).conversation);
    }
    return result;
}

void ConversationRows::insert(int row, Conversation *conversation)
{
    row = std::clamp(row, 0, m_size);
    if (m_blocks.isEmpty()) {
        m_blocks.append(Block());
        m_starts.append(0);
    }
    const int block = blockOf(row);
    Block &rows = m_blocks[block];
    rows.insert(row - m_starts.at(block), rowFor(conversation));
    ++m_size;
    if (rows.size() > kMaxBlockRows) {
        const int half = rows.size() / 2;
        Block upper(rows.cbegin() + half, rows.cend());
        rows.resize(half);
        m_blocks.insert(block + 1, upper);
        m_starts.insert(block + 1, 0);
    }
    renumberFrom(block + 1);
}

void ConversationRows::removeAt(int row)
{
    if (row < 0 || row >= m_size)
        return;
    const int block = blockOf(row);
    Block &rows = m_blocks[block];
    rows.removeAt(row - m_starts.at(block));
    --m_size;
    if (rows.isEmpty()) {
        m_blocks.removeAt(block);
        m_starts.removeAt(block);
        renumberFrom(block);
    } else {
        renumberFrom(block + 1);
    }
}

void ConversationRows::clear()
{
    m_blocks.clear();
    m_starts.clear();
    m_size = 0;
}

void ConversationRows::refresh(int row)
{
    if (row < 0 || row >= m_size)
        return;
    const int block = blockOf(row);
    Row &entry = m_blocks[block][row - m_starts.at(block)];
    entry = rowFor(entry.conversation);
}

ConversationRows::Row ConversationRows::rowFor(Conversation *conversation)
{
    Row row;
    row.conversation = conversation;
    if (conversation) {
        row.parent = conversation->getParentConversation();
        row.name = conversation->getDisplayName();
        row.nameKey = nameKey(row.name);
    }
    return row;
}

int ConversationRows::blockOf(int row) const
{
    // The last block whose first row is at or before row.
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), row);
    return std::max(0, int(after - m_starts.cbegin()) - 1);
}

void ConversationRows::renumberFrom(int block)
{
    if (block <= 0 && !m_starts.isEmpty()) {
        m_starts[0] = 0;
        block = 1;
    }
    for (int i = block; i < m_blocks.size(); ++i)
        m_starts[i] = m_starts.at(i - 1) + m_blocks.at(i - 1).size();
}
