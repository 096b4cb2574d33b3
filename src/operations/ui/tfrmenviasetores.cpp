/*
 * Offers to resend, sector by sector, data that an operation erased from a device. The dialogs
 * that do the sending are registered per SectorKind in a process-wide table. The window builds one
 * link per entry of kLinks, enabled only if the device's format gives that sector capacity and a
 * dialog is registered. On click it runs the dialog and marks the link used, and also done if the
 * dialog reports it sent.
 */
#include "operations/ui/tfrmenviasetores.h"

#include "core/translate.h"
#include "device/tthreaddata.h"
#include "kernel/modeltable.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace q9::operations::ui {

using core::Translate;

namespace {

QHash<SectorKind, SectorDialogOpener> &openers()
{
    // Function-local static: created on first use and shared by registration and lookup.
    static QHash<SectorKind, SectorDialogOpener> table;
    return table;
}

struct LinkText
{
    TfrmEnviaSetores::Link link;
    int sector;
    const char *name;
    const char *text;
};

// One entry per link row, in display order; sector is the index passed to CapacidadeSetor, and
// name is the button's object name.
constexpr LinkText kLinks[] = {
    {TfrmEnviaSetores::LinkFuncoes, kernel::SetorFuncoes, "lnkFuncoes",
     "Clique aqui para enviar funções"},
    {TfrmEnviaSetores::LinkFeriados, kernel::SetorFeriados, "lnkFeriados",
     "Clique aqui para enviar feriados"},
    {TfrmEnviaSetores::LinkAcionamentos, kernel::SetorAcionamentos, "lnkAcionamentos",
     "Clique aqui para enviar acionamentos"},
    {TfrmEnviaSetores::LinkListaAcesso, kernel::SetorListaAcesso, "lnkListaAcesso",
     "Clique aqui para enviar lista de acesso"},
    {TfrmEnviaSetores::LinkMensagens, kernel::SetorMsgEspecificas, "lnkMensagens",
     "Clique aqui para enviar mensagens específicas"},
};

// Only the functions link splits, on the device's flag; LinkMensagens leaves the switch and maps
// to MensagensEspecificas.
SectorKind kindOf(TfrmEnviaSetores::Link link, bool funcoesEspecificas)
{
    switch (link) {
    case TfrmEnviaSetores::LinkFuncoes:
        return funcoesEspecificas ? SectorKind::FuncoesEspecificas : SectorKind::Funcoes;
    case TfrmEnviaSetores::LinkFeriados: return SectorKind::Feriados;
    case TfrmEnviaSetores::LinkAcionamentos: return SectorKind::Acionamentos;
    case TfrmEnviaSetores::LinkListaAcesso: return SectorKind::ListaAcesso;
    case TfrmEnviaSetores::LinkMensagens: break;
    }
    return SectorKind::MensagensEspecificas;
}

} // namespace

void registerSectorDialog(SectorKind kind, SectorDialogOpener opener)
{
    openers().insert(kind, std::move(opener));
}

void unregisterSectorDialog(SectorKind kind)
{
    openers().remove(kind);
}

SectorDialogOpener sectorDialog(SectorKind kind)
{
    // Returns an empty opener when none is registered, which callers test as false.
    return openers().value(kind);
}

TfrmEnviaSetores::TfrmEnviaSetores(const device::TThreadData &device, QWidget *parent)
    : QDialog(parent), m_deviceCode(device.code)
{
    setObjectName(QStringLiteral("frmEnviaSetores"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(core::TranslateFill(QStringLiteral("Alteração de Dados - [%s]"), {device.description}));

    auto *text = new QLabel(Translate(QStringLiteral(
        "A operação executada apagou os dados do equipamento, através desta janela você pode "
        "reenvia-los.")), this);
    text->setObjectName(QStringLiteral("lblTexto"));
    text->setWordWrap(true);

    auto *group = new QGroupBox(Translate(QStringLiteral("Setores disponíveis")), this);
    group->setObjectName(QStringLiteral("grpSetores"));
    auto *grid = new QGridLayout(group);
    for (const LinkText &l : kLinks) {
        Row row;
        // The kind is fixed here, and with it the dialog that the enabled check and clickLink look
        // up; a dialog registered after construction leaves the link disabled.
        row.kind = kindOf(l.link, device.fncFuncoesEspecificas());
        row.image = new QLabel(group);
        // The first three characters are replaced, so "lnkFeriados" names its image "imgFeriados".
        row.image->setObjectName(QString::fromLatin1(l.name).replace(0, 3, QStringLiteral("img")));
        row.image->setFixedSize(16, 16);
        row.button = new QPushButton(Translate(QString::fromUtf8(l.text)), group);
        row.button->setObjectName(QString::fromLatin1(l.name));
        row.button->setFlat(true);
        row.button->setCursor(Qt::PointingHandCursor);
        row.button->setStyleSheet(QStringLiteral("QPushButton { color: blue; text-align: left; }"
                                                 "QPushButton:disabled { color: gray; }"));
        // A kind whose dialog is not there yet cannot be offered.
        row.button->setEnabled(kernel::ModelTable::CapacidadeSetor(device.format, l.sector) > 0
                               && bool(sectorDialog(row.kind)));
        const Link link = l.link;
        connect(row.button, &QPushButton::clicked, this, [this, link] { clickLink(link); });
        // Each link takes the next grid row, with the image in column 0 and the button in column
        // 1.
        const int r = grid->rowCount();
        grid->addWidget(row.image, r, 0);
        grid->addWidget(row.button, r, 1);
        m_rows.insert(l.link, row);
    }

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(Translate(QStringLiteral("Ok")), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

bool TfrmEnviaSetores::linkEnabled(Link link) const
{
    // An unknown link yields a default Row with a null button, so it reads as disabled, unused and
    // not done.
    return m_rows.value(link).button && m_rows.value(link).button->isEnabled();
}

bool TfrmEnviaSetores::linkUsed(Link link) const
{
    return m_rows.value(link).used;
}

bool TfrmEnviaSetores::linkDone(Link link) const
{
    return m_rows.value(link).done;
}

void TfrmEnviaSetores::clickLink(Link link)
{
    auto it = m_rows.find(link);
    // A disabled link does nothing, even when clickLink is called directly.
    if (it == m_rows.end() || !it->button->isEnabled())
        return;
    // The opener is looked up again at click time, so a kind unregistered since construction does
    // nothing and is not marked used.
    const SectorDialogOpener open = sectorDialog(it->kind);
    if (!open)
        return;
    // Marked used before the dialog runs, so a cancelled dialog still leaves the link used and
    // recoloured.
    it->used = true;
    it->button->setStyleSheet(QStringLiteral("QPushButton { color: purple; text-align: left; }"));
    const bool sent = open(m_deviceCode, this);
    // The dialog ran modally: look the row up again rather than trust the iterator.
    Row &row = m_rows[link];
    if (sent) {
        // Done only when the dialog reports the data sent; a check icon then fills the empty
        // image.
        row.done = true;
        row.image->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
    }
}

} // namespace q9::operations::ui
