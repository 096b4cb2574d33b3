#pragma once

#include "core/notifier.h"
#include "db/tconnectionq9.h"

#include <QString>
#include <QStringList>

namespace q9::db {

// The rules of the connection dialog "Configuração de Banco de Dados": which
// fields the chosen engine shows, how the fields become settings, and the
// test, save and restore actions. The window only mirrors this state.
class ConnectionFormModel
{
public:
    struct Fields
    {
        int engineIndex = 0;
        QString server;
        QString database;
        QString user;
        QString password;
        bool windowsAuth = false;   // "Usar autenticação do Windows NT"
    };

    struct View
    {
        bool windowsAuthVisible = false;
        bool databaseVisible = true;   // field and its label "Banco"
        bool browseVisible = true;
        bool serverVisible = false;    // field and its label "Servidor"
        bool credentialsEnabled = true;
        bool saveEnabled = false;      // only after a passed test
        bool testEnabled = true;
    };

    // What an action ends with: the box to show, and whether the dialog closes.
    struct Outcome
    {
        QString message;   // translated, with the engine's error as it came
        core::BoxKind kind = core::BoxKind::InfoOk;
        bool ok = false;
        bool close = false;
    };

    static inline const QString kCaption = QStringLiteral("Configuração de Banco de Dados");
    static inline const QString kTestingText =
        QStringLiteral("Testando configuração de conexão...");
    static inline const QString kBrowseTitle = QStringLiteral("Informe o seu banco de dados");

    static QStringList engineCaptions();

    // Fills the fields from the stored settings.
    void load();
    void load(const TConnectionQ9 &settings);

    const Fields &fields() const { return m_fields; }
    const View &view() const { return m_view; }

    void setEngineIndex(int index);
    void setWindowsAuth(bool checked);
    void setServer(const QString &text) { m_fields.server = text; }
    void setDatabase(const QString &text) { m_fields.database = text; }
    void setUser(const QString &text);
    void setPassword(const QString &text);

    // The fields as a settings object (for Oracle also the BLOB login string,
    // returned through connectionString).
    TConnectionQ9 readForm(QString *connectionString = nullptr) const;

    // "Teste": a trial connection; enables "Salvar" when it connects.
    Outcome test();
    // "Salvar": stores the fields for the next start.
    Outcome save();
    // "Padrão": the default settings, stored at once.
    Outcome restoreDefaults();

private:
    void applyEngineRules();

    Fields m_fields;
    View m_view;
};

} // namespace q9::db
