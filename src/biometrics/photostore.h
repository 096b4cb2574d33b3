#pragma once

#include "core/notifier.h"
#include "db/sqlresult.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace q9::db {
class TdmMain;
}

namespace q9::biometrics {

inline const QString kImagemGravadaPasta =
    QStringLiteral("Imagem gravada com sucesso! A imagem foi armazenada na pasta:\r");
inline const QString kImagemGravada = QStringLiteral("Imagem gravada com sucesso!");
inline const QString kFalhaCaptura = QStringLiteral(
    "Falha do sistema.\rEntre em contato com o administrador do sistema.\rFavor, informe o seguinte erro: "
    "WebCam-CapImagem.");
inline const QString kProblemasBanco = QStringLiteral("Atenção: Problemas com banco de dados.\rErro: ");
inline const QString kCaminhoLongo =
    QStringLiteral("O caminho da imagem é longo demais para ser gravado no banco de dados:\r%s");
inline const QString kConfirmaExcluirFotos =
    QStringLiteral("Deseja realmente excluir a(s) fotos(s) selecionada(s)?");

// One photo row (KV29) with its file.
struct TItemFoto
{
    int Code = 0;           // KV29_AT_COD
    int Funcionario = 0;    // KV02_AT_COD
    QString Path;
};

// The result of saving a photo: the box to show (already translated) and,
// on success, the recorded path.
struct PhotoOutcome
{
    bool ok = false;
    QString path;
    QString shown;
    core::BoxKind kind = core::BoxKind::ErrorOk;
};

// Employee photos: the files of the photo folder and their KV29 rows. A
// file is written before its row and removed again when the row fails; a
// file is deleted only when it lies in the photo folder and no row names it.
class PhotoStore
{
public:
    static constexpr int kMaxPath = 150;   // KV29_ST_PATHIMAGEM

    // folder: the photo folder; empty is Documents/Velmar/Fotos/.
    explicit PhotoStore(db::TdmMain &dm, QString folder = {});

    QString folder() const { return m_folder; }
    // Fto_<n>.<suffix> at the smallest n without a file.
    QString nextPhotoPath(const QString &suffix = QStringLiteral("bmp")) const;

    // Only rows whose file exists, by key.
    db::ReadResult<QList<TItemFoto>> Fotos(int employee);

    // A grabbed frame becomes the next bitmap of the folder and its row.
    PhotoOutcome saveCapture(int employee, const QImage &frame);
    // A picture chosen from disk. JPEG content becomes a new bitmap (the
    // chosen file stays); anything else is moved into the folder when
    // `move` (never over an existing file) or recorded where it is.
    PhotoOutcome saveChosen(int employee, const QString &file, bool move);
    // Decided by the file's first bytes, not by its name.
    static bool isJpeg(const QString &file);

    // The rows in one transaction, then their files (see deleteUnreferenced).
    db::ExecResult remove(const QList<TItemFoto> &photos);
    // After rows are gone: deletes each file that lies in the photo folder
    // and that no remaining row names.
    void deleteUnreferenced(const QStringList &paths);

private:
    // The image as the next bitmap of the folder, with its row: neither stays without the other.
    PhotoOutcome storeBitmap(int employee, const QImage &image, const QString &successPrefix);
    PhotoOutcome insertRow(int employee, const QString &path, const QString &successText);
    bool insideFolder(const QString &path) const;
    PhotoOutcome tooLong(const QString &path) const;

    db::TdmMain &m_dm;
    QString m_folder;
};

} // namespace q9::biometrics
