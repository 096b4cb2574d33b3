/*
 * Builds the dialog that asks where and from when a manual event collection writes its file. The
 * path controls start from the stored settings and are enabled only while the dynamic-name box is
 * unchecked; the date and time editors follow the filter box. Coletar copies every control into an
 * EscolhaColetaEventos, refuses when it reports no file given, and otherwise keeps its
 * parametros() for params() before accepting.
 */
#include "collection/ui/tfrmcoletaeventos.h"

#include "core/clock.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "collection/escolhacoletaeventos.h"
#include "db/ui/filedialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace q9::collection::ui {

using core::Translate;

TfrmColetaEventos::TfrmColetaEventos(const QString &description, const EventCollection::Stored &stored,
                                     const core::Clock &clock, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmColetaEventos"));
    // The device description fills the "%s" placeholder of the translated title.
    setWindowTitle(core::TranslateFill(QStringLiteral("Coleta Eventos - [%s]"), {description}));

    m_chkDinamicName = new QCheckBox(Translate(QStringLiteral("Gerar nome do arquivo dinamicamente")), this);
    m_chkDinamicName->setObjectName(QStringLiteral("chkDinamicName"));
    m_chkDinamicName->setToolTip(
        Translate(QStringLiteral("Gera o nome do arquivo com base na descrição do equipamento e data hora da coleta")));
    m_chkDinamicName->setChecked(stored.dynamic);

    m_lbArquivo = new QLabel(Translate(QStringLiteral("Arquivo de saída: ")), this);
    m_edtArquivoSaida = new QLineEdit(stored.path, this);
    m_edtArquivoSaida->setObjectName(QStringLiteral("edtArquivoSaida"));
    m_btnArquivo = new QPushButton(QStringLiteral("..."), this);
    m_btnArquivo->setObjectName(QStringLiteral("btnArquivo"));
    m_chkDontChangePath = new QCheckBox(
        Translate(QStringLiteral("Não sobrescrever endereço configurado no banco de dados")), this);
    m_chkDontChangePath->setObjectName(QStringLiteral("chkDontChangePath"));
    // Starts checked whatever the stored settings say.
    m_chkDontChangePath->setChecked(true);

    m_chkDataHora = new QCheckBox(Translate(QStringLiteral("Filtrar por data e hora")), this);
    m_chkDataHora->setObjectName(QStringLiteral("chkDataHora"));
    // Checked before the toggled connections exist, and the editors start enabled, so the two
    // already agree.
    m_chkDataHora->setChecked(true);
    const QDateTime now = clock.now();
    // The filter defaults to 30 days before the clock's date at its current time, to the minute.
    m_dtpData = new QDateEdit(now.date().addDays(-30), this);
    m_dtpData->setObjectName(QStringLiteral("dtpData"));
    m_dtpData->setCalendarPopup(true);
    m_dtpHora = new QTimeEdit(now.time(), this);
    m_dtpHora->setObjectName(QStringLiteral("dtpHora"));
    m_dtpHora->setDisplayFormat(QStringLiteral("HH:mm"));

    auto *btnColetar = new QPushButton(Translate(QStringLiteral("Coletar")), this);
    btnColetar->setObjectName(QStringLiteral("btnColetar"));
    // As the default button, Coletar is triggered by Enter.
    btnColetar->setDefault(true);
    auto *btnCancelar = new QPushButton(Translate(QStringLiteral("Cancelar")), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));

    // Connected after the initial setChecked calls, so those did not run the slots; hence the
    // explicit updatePathControls at the end.
    connect(m_chkDinamicName, &QCheckBox::toggled, this, &TfrmColetaEventos::updatePathControls);
    connect(m_chkDataHora, &QCheckBox::toggled, m_dtpData, &QWidget::setEnabled);
    connect(m_chkDataHora, &QCheckBox::toggled, m_dtpHora, &QWidget::setEnabled);
    connect(m_btnArquivo, &QPushButton::clicked, this, &TfrmColetaEventos::chooseFile);
    connect(btnColetar, &QPushButton::clicked, this, &TfrmColetaEventos::collect);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout;
    grid->addWidget(m_chkDinamicName, 0, 0, 1, 3);
    grid->addWidget(m_lbArquivo, 1, 0);
    grid->addWidget(m_edtArquivoSaida, 1, 1);
    grid->addWidget(m_btnArquivo, 1, 2);
    grid->addWidget(m_chkDontChangePath, 2, 0, 1, 3);
    grid->addWidget(m_chkDataHora, 3, 0);
    auto *when = new QHBoxLayout;
    when->addWidget(m_dtpData);
    when->addWidget(m_dtpHora);
    grid->addLayout(when, 3, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnColetar);
    buttons->addWidget(btnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Applies stored.dynamic to the path controls, since no toggled signal reached this slot
    // during setup.
    updatePathControls();
}

void TfrmColetaEventos::updatePathControls()
{
    const bool manual = !m_chkDinamicName->isChecked();
    // The label, path field, browse button and don't-overwrite box all go off together when the
    // name is generated.
    for (QWidget *w : {static_cast<QWidget *>(m_lbArquivo), static_cast<QWidget *>(m_edtArquivoSaida),
                       static_cast<QWidget *>(m_btnArquivo), static_cast<QWidget *>(m_chkDontChangePath)})
        w->setEnabled(manual);
}

void TfrmColetaEventos::chooseFile()
{
    const QString name = db::ui::FileDialog::getSaveFileName(this, db::FileDialogs::Text,
                                                             Translate(QStringLiteral("Selecione a saída do AFD")));
    // An empty name leaves the field as it was.
    if (!name.isEmpty())
        m_edtArquivoSaida->setText(name);
}

void TfrmColetaEventos::collect()
{
    // Every control is copied, even disabled ones; EscolhaColetaEventos decides which values
    // count.
    EscolhaColetaEventos choice;
    choice.arquivo = m_edtArquivoSaida->text();
    choice.nomeDinamico = m_chkDinamicName->isChecked();
    choice.naoSobrescreve = m_chkDontChangePath->isChecked();
    choice.filtra = m_chkDataHora->isChecked();
    choice.data = m_dtpData->date();
    choice.hora = m_dtpHora->time();
    // Without a file, the warning is shown and the dialog stays open with m_params unchanged.
    if (!choice.arquivoInformado()) {
        core::fncMensagem(QStringLiteral("Selecione um arquivo de saída."), core::BoxKind::WarningOk);
        return;
    }
    // Set before accept() because handlers of the accepted signal read params().
    m_params = choice.parametros();
    accept();
}

} // namespace q9::collection::ui
