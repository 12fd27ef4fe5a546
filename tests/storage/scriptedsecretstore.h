#pragma once

// Tests: a secret store that answers from a table, as scripted by the test.

#include "secretstore.h"

#include <QHash>
#include <QString>
#include <QStringList>

// A secret store that answers from a table, as scripted by the test.
class ScriptedSecretStore : public SecretStore
{
public:
    struct Script {
        QHash<QString, QString> entries;
        Result answer = Done;          // Unavailable or Refused: every call fails so
        bool refuseWritesOnly = false; // ... or only writes do
        QStringList calls;
    };
    explicit ScriptedSecretStore(Script *script)
        : m_script(script)
    {
    }

    Result read(const QString &name, QString *secret) override
    {
        m_script->calls << QStringLiteral("read ") + name;
        if (m_script->answer != Done && !m_script->refuseWritesOnly)
            return m_script->answer;
        if (!m_script->entries.contains(name))
            return NotFound;
        *secret = m_script->entries.value(name);
        return Done;
    }
    Result write(const QString &name, const QString &secret) override
    {
        m_script->calls << QStringLiteral("write ") + name;
        if (m_script->answer != Done)
            return m_script->answer;
        m_script->entries.insert(name, secret);
        return Done;
    }
    Result remove(const QString &name) override
    {
        m_script->calls << QStringLiteral("remove ") + name;
        if (m_script->answer != Done && !m_script->refuseWritesOnly)
            return m_script->answer;
        return m_script->entries.remove(name) ? Done : NotFound;
    }

private:
    Script *m_script;
};
