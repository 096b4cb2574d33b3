#pragma once

#include <QDialog>
#include <QMap>
#include <functional>

class QLabel;
class QPushButton;

namespace q9::device {
class TThreadData;
}

namespace q9::operations::ui {

// The dialogs that send one kind of device data again after a format.
enum class SectorKind {
    Funcoes,
    FuncoesEspecificas,
    Feriados,
    Acionamentos,
    ListaAcesso,
    MensagensEspecificas,
};

// Opens a kind's dialog modally for a device; true when it sent successfully.
using SectorDialogOpener = std::function<bool(int deviceCode, QWidget *parent)>;

// Windows of the kinds register here when they exist; a kind nobody
// registered has no link to click.
void registerSectorDialog(SectorKind kind, SectorDialogOpener opener);
void unregisterSectorDialog(SectorKind kind);
SectorDialogOpener sectorDialog(SectorKind kind);

// "Atualização de Dados": after a format erased the device's data, one link
// per kind of data the new format has room for, each opening that kind's
// send dialog; a successful send marks its link done.
class TfrmEnviaSetores : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEnviaSetores(const device::TThreadData &device, QWidget *parent = nullptr);

    // The link kinds: functions stand for the specific functions on a device
    // that keeps them.
    enum Link { LinkFuncoes, LinkFeriados, LinkAcionamentos, LinkListaAcesso, LinkMensagens };

    bool linkEnabled(Link link) const;
    bool linkUsed(Link link) const;
    bool linkDone(Link link) const;
    void clickLink(Link link);

private:
    struct Row
    {
        SectorKind kind;
        QPushButton *button = nullptr;
        QLabel *image = nullptr;
        bool used = false;
        bool done = false;
    };

    int m_deviceCode;
    QMap<Link, Row> m_rows;
};

} // namespace q9::operations::ui
