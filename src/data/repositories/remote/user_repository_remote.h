#pragma once

#include "data/repositories/base/user_repository.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class PocketBaseService;

// Sign-in, sign-out and user accounts on the server's `users` collection.
// Every user it returns is read with the relations `id_upt` and
// `id_regional` expanded.
class UserRepositoryRemote : public UserRepository
{
public:
    static constexpr const char *LoginFailedMessage =
        "Email atau password salah, atau Anda tidak memiliki wewenang untuk mengakses ini.";
    // A sign-in refused before the password is sent: plain http to another
    // computer; "{address}" stands for the server's address.
    static constexpr const char *InsecureServerMessage =
        "Koneksi ke server {address} tidak terenkripsi (http), jadi kata sandi tidak dikirim. "
        "Gunakan alamat https:// server.";
    static constexpr const char *LogoutFailedMessage = "Gagal keluar dari sesi. Silakan coba lagi.";
    static constexpr const char *ListFailedMessage = "Maaf, Anda tidak memiliki akses untuk melihat daftar pengguna.";
    static constexpr const char *DetailFailedMessage =
        "Maaf, Anda tidak memiliki akses untuk melihat detail pengguna ini.";
    static constexpr const char *CreateFailedMessage = "Gagal membuat user baru. Silakan periksa data input Anda.";
    static constexpr const char *UpdateFailedMessage =
        "Gagal memperbarui data. Anda mungkin tidak memiliki wewenang untuk melakukan aksi ini.";

    explicit UserRepositoryRemote(PocketBaseService &service) : m_service(service) {}

    QCoro::Task<AuthResult> loginWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<void> logout() override;
    std::optional<UserModel> currentUserModel() const override;
    bool isLoggedIn() const override;
    QString connectionNote() const override;

    QCoro::Task<PaginatedUsersResult> getUsersPaginated(QString filter, int page, int perPage) override;
    QCoro::Task<UserModel> getUserById(QString id) override;
    QCoro::Task<UserModel> createUser(QJsonObject body) override;
    QCoro::Task<UserModel> updateUser(QString id, QJsonObject body) override;
    QCoro::Task<void> updateFcmToken(QString userId, QString token) override;

    // One user from a server record (UserModel::fromRecord).
    static UserModel _parseUserFromRecord(const QJsonObject &record);
    // The users of one page; a record that does not read is left out.
    static QList<UserModel> _parseUserPage(const QList<QJsonObject> &records);
    // The value stored as `token` of the sign-in record: SHA-256, lower-case hex.
    static QString tokenDigest(const QString &token);

private:
    PocketBaseService &m_service;
};
