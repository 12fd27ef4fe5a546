#pragma once

// The log the recording doubles of the QML tests write: every call a window
// makes on a double is kept as one line of text, its name followed by its
// arguments, joined with "|" (`setCueState|4|0`), so that a test compares
// what a window asked for with a plain list of texts.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace tavritest {

class CallLog
{
public:
    // Records a call with its arguments, each written as text().
    void record(const QString &name, const QVariantList &arguments = QVariantList());
    // Records a call already written as its name and argument texts.
    void add(const QStringList &call);

    QStringList calls() const { return m_calls; }
    // The calls whose text starts with prefix.
    QStringList matching(const QString &prefix) const;
    int count(const QString &prefix) const { return matching(prefix).size(); }
    void clear() { m_calls.clear(); }

    // Copies every later call into shared as well, its name behind prefix
    // (`mainApp.`): for a test that checks the order of the calls a window
    // makes on several doubles.
    void shareWith(CallLog *shared, const QString &prefix);

    // An argument as written in the log: a list as [a,b], a map as {k=v,...},
    // an object by its object name ("null" for none), a missing value as
    // "undefined", any other value as its text.
    static QString text(const QVariant &value);

private:
    QStringList m_calls;
    CallLog *m_shared = nullptr;
    QString m_prefix;
};

} // namespace tavritest
