#pragma once

// KxnProfile: the settings store. System-wide switches live in SYSTEMINFO (NAME is
// the upper-case key), the repository rows in REPOSITORIES, both in the
// environment database; the default report of each process lives in P_DEFRPT of the
// user's database, with the "default" folder's list as the fallback.
//
// Each folder holds one SQLite file, profile.sqlite: <Profile>/ (the environment
// database), <Profile>/default/ and <Profile>/<user>/. A missing file is created with
// empty tables; a missing folder is an error. The profile folder is taken once from
// the environment object, with one whole path component named "Server" removed.
//
// The system creates no store: the global stays null unless a host creates one (and
// SetProfile), and every reader answers its default meanwhile. Stored passwords
// (REPOSITORIES.DBPASS) are never logged.

#include "platform/vcl/Query.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace kx {
class Database;
}

class KxnProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString UserFolder READ UserFolder WRITE SetUserFolder)
    Q_PROPERTY(QString SessionName READ SessionName WRITE SetSessionName)

public:
    explicit KxnProfile(QObject *owner = nullptr);
    ~KxnProfile() override;

    static QString FileName() { return QStringLiteral("profile.sqlite"); }

    bool Active() const { return m_active; }
    // Raises "环境参数路径 [%s] 不合法 !", "路径: [%s] 找不到或档案毁损 !" or
    // "使用者: %s 设定路径 [%s] 不合法 !" for a missing folder; the store stays inactive.
    void SetActive(bool value);
    void Reopen();

    // The user folder name (the login user's); empty: no user database.
    QString UserFolder() const { return m_userFolder; }
    void SetUserFolder(const QString &name) { m_userFolder = name; }
    QString SessionName() const { return m_sessionName; }
    void SetSessionName(const QString &name) { m_sessionName = name; }
    // The profile folder in use ("Server" component removed), empty before activation.
    QString ProfileFolder() const { return m_folder; }

    QString GetDatabaseName() const;        // the environment database
    QString GetUserDatabaseName() const;    // the database of the value and command queries

    // On the user's database (the environment database without a user folder).
    bool OpenSQL(kx::Query *dataSet, const QString &sql, const QVariantList &values = {});
    std::unique_ptr<kx::Query> CreateQuery(const QString &sql, const QVariantList &values = {});
    void ExecSQL(const QString &sql, const QVariantList &values = {});
    QString GetValue(const QString &sql, const QString &def, const QVariantList &values = {});

    // SYSTEMINFO, looked up by the upper-cased name (stored names are upper-case).
    QString GetSysInfo(const QString &name, const QString &def = {}) const;
    // Empty text: 0; a text that is not a whole number: the default (logged).
    int GetSysInfoInt(const QString &name, int def = 0) const;
    // True for "1", "Y" and "y".
    bool GetSysInfoBool(const QString &name, bool def = false) const;

    QString GetDefaultReport(const QString &process);
    void LoadDefaultReports(QStringList &list);
    QStringList DefaultReports() const { return m_defaultReports; }
    // "FIELD=text" per field of the current record.
    static QStringList RecordToStrings(kx::DataSet *dataSet);
    // The REPOSITORIES row of that WEIGHT as "FIELD=text" lines; empty when none.
    QStringList GetRepository(int specNr);
    // Adds a SYSTEMINFO row (the name upper-cased) unless the name or value is empty or
    // the row exists; then reopens.
    void AddSysInfo(const QString &name, const QString &description, const QString &value,
                    const QString &readOnly, int weight);
    // Sets the value of an existing SYSTEMINFO row, then reopens.
    void SetSysInfoValue(const QString &name, const QString &value);

private:
    QString profileFolder();
    void activate();
    void openDatabase(kx::Database *db, const QString &folder);
    void ensureTables(kx::Database *db, bool environment);
    kx::Database *userDatabase() const;

    bool m_active = false;
    QString m_userFolder;
    QString m_sessionName = QStringLiteral("Default");
    QString m_originalFolder;
    QString m_folder;
    kx::Database *m_envDb = nullptr;
    kx::Database *m_userDb = nullptr;
    QMap<QString, QString> m_settings;     // NAME as stored -> VALUE
    QStringList m_defaultReports;
};

// The global store; null unless a host installs one.
KxnProfile *Profile();
void SetProfile(KxnProfile *profile);
