#pragma once

// The desktop's secret service (GNOME Keyring, KWallet and the like) through
// QtKeychain. Counts as unavailable when no such service is registered on the
// session bus, so that a headless machine never waits for one. The bus is
// asked on a thread of its own from construction on: start-up does not wait
// for the answer, only a first read or write that comes before it.

#include "secretstore.h"

#include <future>

class KeychainSecretStore : public SecretStore
{
public:
    // service: the name the entries are filed under in the secret service.
    explicit KeychainSecretStore(const QString &service);
    ~KeychainSecretStore() override;

    Result read(const QString &name, QString *secret) override;
    Result write(const QString &name, const QString &secret) override;
    Result remove(const QString &name) override;

private:
    bool isAvailable();

    QString m_service;
    // Whether a secret service is registered, being asked.
    std::future<bool> m_lookup;
    int m_available = -1; // unknown until first asked
};
