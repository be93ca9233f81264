// Mail passwords: kept by the desktop keyring, or for this run only. Never written to a file.
#pragma once

#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace sharing {

class ISecretStore {
 public:
  virtual ~ISecretStore() = default;
  // The secret kept under a key; nothing when none is kept (or the store cannot be reached).
  virtual std::optional<QString> Lookup(const QString& key) = 0;
  // False when the store could not keep it.
  virtual bool Store(const QString& key, const QString& secret) = 0;
  virtual void Remove(const QString& key) = 0;
};

// Secrets for this run only.
class TMemorySecretStore : public ISecretStore {
 public:
  std::optional<QString> Lookup(const QString& key) override;
  bool Store(const QString& key, const QString& secret) override;
  void Remove(const QString& key) override;

 private:
  std::map<QString, QString> secrets_;
};

// The desktop keyring (Secret Service); lookups it cannot answer fall back to this run's memory, so a
// password typed once is asked for no more during the run.
class TKeyringSecretStore : public ISecretStore {
 public:
  std::optional<QString> Lookup(const QString& key) override;
  bool Store(const QString& key, const QString& secret) override;
  void Remove(const QString& key) override;

 private:
  TMemorySecretStore fallback_;
};

// The store the program uses: the keyring unless one was set (tests set a memory store).
ISecretStore& SecretStore();
void SetSecretStore(std::unique_ptr<ISecretStore> store);

// The key of one password of a mail account: "pop" or "smtp", the account name and the server's user.
QString MailSecretKey(const QString& kind, const QString& accountName, const QString& user);

}  // namespace sharing
