// glib names a member "signals", a word Qt's headers define as a macro: glib comes first.
#include <libsecret/secret.h>
// (Qt after this point)
#include "sharing/mail_secrets.h"

namespace sharing {

namespace {

// Built once, on first use; store, lookup and clear must all pass this one schema to find the same
// items. The zero fill leaves the attribute after "key" without a name, which ends the list for
// libsecret.
const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.tesselyn1.MailPassword";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "key";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

std::unique_ptr<ISecretStore>& Current() {
  static std::unique_ptr<ISecretStore> store;
  return store;
}

}  // namespace

std::optional<QString> TMemorySecretStore::Lookup(const QString& key) {
  const auto it = secrets_.find(key);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

bool TMemorySecretStore::Store(const QString& key, const QString& secret) {
  secrets_[key] = secret;
  return true;
}

void TMemorySecretStore::Remove(const QString& key) { secrets_.erase(key); }

std::optional<QString> TKeyringSecretStore::Lookup(const QString& key) {
  // Memory is asked first: a secret stored in this run is found even when the keyring refused it.
  if (auto kept = fallback_.Lookup(key)) return kept;
  GError* error = nullptr;
  const QByteArray k = key.toUtf8();
  gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "key", k.constData(), nullptr);
  // A keyring error is freed and not reported; the caller sees the same empty result as for an
  // unknown key.
  if (error) g_error_free(error);
  if (!secret) return std::nullopt;
  QString out = QString::fromUtf8(secret);
  secret_password_free(secret);
  return out;
}

bool TKeyringSecretStore::Store(const QString& key, const QString& secret) {
  // Kept in memory before the keyring is tried, so after a false result Lookup still answers for
  // this run.
  fallback_.Store(key, secret);
  GError* error = nullptr;
  const QByteArray k = key.toUtf8(), s = secret.toUtf8();
  const QByteArray label = ("Tesselyn1 mail password (" + key + ")").toUtf8();
  const gboolean ok =
      secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.constData(), s.constData(),
                                 nullptr, &error, "key", k.constData(), nullptr);
  if (error) g_error_free(error);
  return ok;
}

void TKeyringSecretStore::Remove(const QString& key) {
  fallback_.Remove(key);
  GError* error = nullptr;
  const QByteArray k = key.toUtf8();
  secret_password_clear_sync(Schema(), nullptr, &error, "key", k.constData(), nullptr);
  if (error) g_error_free(error);
}

ISecretStore& SecretStore() {
  // Also taken after SetSecretStore(nullptr): the next call makes a new keyring store.
  if (!Current()) Current() = std::make_unique<TKeyringSecretStore>();
  return *Current();
}

// Destroys the former store, so references taken from SecretStore() before this call must not be
// used after it.
void SetSecretStore(std::unique_ptr<ISecretStore> store) { Current() = std::move(store); }

QString MailSecretKey(const QString& kind, const QString& accountName, const QString& user) {
  // For example "pop", "Home" and "ann" give "pop|Home|ann".
  return kind + QLatin1Char('|') + accountName + QLatin1Char('|') + user;
}

}  // namespace sharing
