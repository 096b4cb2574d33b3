#pragma once

#include "db/sqlresult.h"
#include "records/tconfigsaida.h"

#include <QList>
#include <QString>

namespace q9::db {
class TdmMain;
}

namespace q9::records {

// The output configurations as the "Arquivos de Saída" window keeps them:
// every KV17 row, the devices linked to one (KV14), and a save that changes
// the row and its links together or not at all.
class OutputConfigStore
{
public:
    struct Device
    {
        int code = 0;
        QString description;
    };

    // What a save did: ok, or the text to show (translated) and why.
    struct SaveResult
    {
        bool ok = false;
        QString error;
        QString detail;
        explicit operator bool() const { return ok; }
    };

    static constexpr int kDescriptionLength = 30;

    explicit OutputConfigStore(db::TdmMain &dm) : m_dm(dm) {}

    db::ReadResult<QList<TConfigSaida>> LoadAll();
    db::ReadResult<TConfigSaida> Load(int code);
    db::ReadResult<QList<int>> LinkedDevices(int code);
    db::ReadResult<QList<Device>> Devices();

    // "Novo": a configuration named after the file, without a layout yet.
    db::ReadResult<qint64> New(const QString &outputPath);
    // The row and its device links in one transaction. Devices are not linked
    // to a configuration whose layout cannot be loaded: their collections
    // would stop at their next packet.
    SaveResult Save(const TConfigSaida &config, const QList<int> &devices);
    // The row only: the output file and the links stay.
    db::ExecResult Delete(int code);

    // Drawn red: the layout file or the output file's folder is missing.
    static bool IsBroken(const TConfigSaida &config);
    // ":00:05" for functions 0 and 5, in the order given.
    static QString FuncoesText(const QList<int> &functions);
    static bool HasFunction(const QString &funcoes, int function);
    // What the description field lets through: letters A-Z and a-z, digits
    // and blanks, at most kDescriptionLength characters.
    static QString CleanDescription(const QString &text);
    // Whether the user's "MeusLayouts" folder has a file of this name.
    static bool InLayoutsFolder(const QString &layoutPath);
    // Copies the file there; the copy's path, empty when the copy failed.
    static QString CopyToLayoutsFolder(const QString &layoutPath);
    // Why a layout cannot be used, translated; empty when it can.
    static QString LayoutProblem(const QString &layoutPath);

private:
    db::TdmMain &m_dm;
};

} // namespace q9::records
