#include "vexa/internal/linux/secrets.h"

#include <libsecret/secret.h>

#include "base/format.h"

namespace vexa::gtkb {

namespace {

// Items anyone's generic-password tool writes with the same two attributes are the same item.
const SecretSchema* schema() {
  static const SecretSchema* s =
      secret_schema_new("org.freedesktop.Secret.Generic", SECRET_SCHEMA_NONE, "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
                        "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return s;
}

// No session bus, or nobody on it owns or can start the Secret Service.
bool noService(const GError* err) {
  if (err->domain != G_DBUS_ERROR) return false;
  switch (err->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_FAILED:
      return true;
    default:
      return false;
  }
}

bool haveBus() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  g_object_unref(bus);
  return true;
}

// The error of a failed call of the operation; the GError is freed.
base::Error failed(const char* operation, GError* err) {
  base::Error out = noService(err) ? errNoSecretService()
                                   : base::Errorf("keychain: %s: %s", operation,
                                                  err->message != nullptr ? err->message : "unknown error");
  g_error_free(err);
  return out;
}

// What Secret reads back is capped; a store refuses the same sizes, so that nothing is stored
// that cannot be read.
base::Error tooLarge(const char* operation) {
  return base::Errorf("keychain: %s: the secret is larger than %d bytes", operation, kMaxSecret);
}

}  // namespace

const base::Error& errNoSecretService() {
  static const base::Error e("keychain: no Secret Service on the session bus");
  return e;
}

base::Status secretStore::SetSecret(const std::string& service, const std::string& account, const std::string& bytes) {
  if (bytes.size() > kMaxSecret) return base::Err(tooLarge("store"));
  if (!haveBus()) return base::Err(errNoSecretService());
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  GError* err = nullptr;
  // The store replaces an item of the same attributes: one item per service and account.
  secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, service.c_str(), value, nullptr, &err,
                                    "service", service.c_str(), "account", account.c_str(), nullptr);
  secret_value_unref(value);
  if (err != nullptr) return base::Err(failed("store", err));
  return base::Ok();
}

base::Result<std::string> secretStore::Secret(const std::string& service, const std::string& account) {
  if (!haveBus()) return base::Err(errNoSecretService());
  GError* err = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &err, "service", service.c_str(), "account",
                                                          account.c_str(), nullptr);
  if (err != nullptr) return base::Err(failed("read", err));
  if (value == nullptr) return base::Err(platform::ErrSecretNotFound());
  gsize n = 0;
  const gchar* data = secret_value_get(value, &n);
  std::string out;
  if (n <= kMaxSecret) out.assign(data != nullptr ? data : "", n);
  secret_value_unref(value);
  if (n > kMaxSecret) return base::Err(tooLarge("read"));
  return out;
}

base::Status secretStore::DeleteSecret(const std::string& service, const std::string& account) {
  if (!haveBus()) return base::Err(errNoSecretService());
  GError* err = nullptr;
  // Nothing to delete is no failure.
  secret_password_clear_sync(schema(), nullptr, &err, "service", service.c_str(), "account", account.c_str(), nullptr);
  if (err != nullptr) return base::Err(failed("delete", err));
  return base::Ok();
}

}  // namespace vexa::gtkb
