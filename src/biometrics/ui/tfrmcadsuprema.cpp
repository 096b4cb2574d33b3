/*
 * Enrols one registration's fingerprint on a FingerprintReader through ReaderEnrolment. Sliders
 * set the reader's brightness and sensitivity and the minimum quality. Capture reads a first image
 * and a timer then runs the verification read. Save binds the result to the registration and
 * master flag and accepts. m_target routes each image the reader emits to the panel of the current
 * step. Without a reader, or with invalid reader settings, no enrolment is created, and exec
 * refuses to open when started() is false.
 */
#include "biometrics/ui/tfrmcadsuprema.h"

#include "biometrics/fingerprintreader.h"
#include "core/errorlog.h"
#include "core/notifier.h"
#include "core/translate.h"
#include "db/tq9options.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace q9::biometrics::ui {

using core::Translate;

namespace {
// Both image panels are squares of this size in pixels.
constexpr int kPanelSize = 160;

QLabel *imagePanel(const char *name, QWidget *parent)
{
    auto *panel = new QLabel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFixedSize(kPanelSize, kPanelSize);
    panel->setFrameShape(QFrame::Box);
    panel->setAlignment(Qt::AlignCenter);
    return panel;
}
} // namespace

TfrmCadSuprema::TfrmCadSuprema(FingerprintReader *reader, db::TdmMain &dm, db::TQ9Options *options,
                               const QString &matricula, bool master, QWidget *parent)
    : QDialog(parent), m_reader(reader), m_dm(dm), m_options(options), m_matricula(matricula), m_master(master)
{
    setObjectName(QStringLiteral("frmCadSuprema"));
    setWindowTitle(Translate(texts::kCadastroDigitais));
    auto *layout = new QVBoxLayout(this);

    auto *ajustes = new QGroupBox(Translate(QStringLiteral("Ajustes")), this);
    auto *grid = new QGridLayout(ajustes);
    // Makes a slider with its caption and a value label that follows valueChanged. The label stays
    // empty until the value first changes.
    const auto slider = [&](const char *name, const QString &caption, int min, int max, int row) {
        auto *s = new QSlider(Qt::Horizontal, ajustes);
        s->setObjectName(QLatin1String(name));
        s->setRange(min, max);
        auto *value = new QLabel(ajustes);
        connect(s, &QSlider::valueChanged, value, [value](int v) { value->setNum(v); });
        grid->addWidget(new QLabel(Translate(caption), ajustes), row, 0);
        grid->addWidget(s, row, 1);
        grid->addWidget(value, row, 2);
        return s;
    };
    m_brilho = slider("tbBrilho", QStringLiteral("Brilho"), 0, 255, 0);
    m_sensibilidade = slider("tbSensibilidade", QStringLiteral("Sensibilidade"), 0, 7, 1);
    // The quality slider uses ReaderEnrolment's bounds.
    m_qualidadeMinima = slider("tbQualidade", QStringLiteral("Qualidade mínima"), ReaderEnrolment::kQualidadeMin,
                               ReaderEnrolment::kQualidadeMax, 2);
    auto *padrao = new QPushButton(Translate(QStringLiteral("Padrão")), ajustes);
    padrao->setObjectName(QStringLiteral("btnPadrao"));
    grid->addWidget(padrao, 3, 1);
    layout->addWidget(ajustes);

    auto *cadastro = new QGroupBox(Translate(QStringLiteral("Cadastro")), this);
    auto *cadastroLayout = new QVBoxLayout(cadastro);
    auto *panels = new QHBoxLayout;
    m_imgPadrao = imagePanel("imgPadrao", cadastro);
    m_imgCadastro = imagePanel("imgCadastro", cadastro);
    panels->addWidget(m_imgPadrao);
    panels->addWidget(m_imgCadastro);
    cadastroLayout->addLayout(panels);
    auto *qualityRow = new QHBoxLayout;
    qualityRow->addWidget(new QLabel(Translate(QStringLiteral("Qualidade:")), cadastro));
    m_qualidade = new QLabel(cadastro);
    m_qualidade->setObjectName(QStringLiteral("lbQualidade"));
    qualityRow->addWidget(m_qualidade, 1);
    m_btnCapturar = new QPushButton(Translate(QStringLiteral("Capturar")), cadastro);
    m_btnCapturar->setObjectName(QStringLiteral("btnCapturar"));
    qualityRow->addWidget(m_btnCapturar);
    cadastroLayout->addLayout(qualityRow);
    layout->addWidget(cadastro);

    auto *bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    auto *cancelar = new QPushButton(Translate(QStringLiteral("Cancelar")), this);
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    m_btnSalvar = new QPushButton(Translate(QStringLiteral("Salvar")), this);
    m_btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    m_btnSalvar->setEnabled(false);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(cancelar);
    bottom->addWidget(m_btnSalvar);
    layout->addLayout(bottom);

    connect(padrao, &QPushButton::clicked, this, &TfrmCadSuprema::padrao);
    connect(m_btnCapturar, &QPushButton::clicked, this, &TfrmCadSuprema::capturar);
    connect(m_btnSalvar, &QPushButton::clicked, this, &TfrmCadSuprema::salvar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    // Without a reader the sliders stay unwired and no enrolment exists.
    if (!m_reader)
        return;
    m_enrolment = std::make_unique<ReaderEnrolment>(*m_reader);
    // Invalid reader settings drop the enrolment again.
    if (!m_enrolment->settingsValid()) {
        m_enrolment.reset();
        return;
    }
    // The reader's current values are loaded before the setters are connected, so loading them
    // does not write them back to the reader.
    m_brilho->setValue(m_reader->Brilho());
    m_sensibilidade->setValue(m_reader->Sensibilidade());
    // The saved minimum quality comes from the options, or the default when there are no options.
    m_qualidadeMinima->setValue(m_options ? m_options->data().BioQualidade : ReaderEnrolment::kQualidadePadrao);
    connect(m_brilho, &QSlider::valueChanged, this, [this](int v) { m_reader->DefineBrilho(v); });
    connect(m_sensibilidade, &QSlider::valueChanged, this, [this](int v) { m_reader->DefineSensibilidade(v); });
    // Images go only to the panel set in m_target. Between steps it is null and images are
    // dropped.
    connect(m_reader, &FingerprintReader::imageCaptured, this, [this](const QImage &image) {
        if (m_target)
            m_target->setPixmap(QPixmap::fromImage(image).scaled(m_target->size(), Qt::KeepAspectRatio));
    });
    m_status->setText(Translate(texts::kCliqueCapturar));
}

int TfrmCadSuprema::exec()
{
    // Refuses without showing the dialog: the failure is logged and shown, and Rejected is
    // returned.
    if (!started()) {
        core::LogText(Translate(texts::kNaoIniciou));
        core::fncMensagem(texts::kNaoIniciou, core::BoxKind::ErrorOk);
        return Rejected;
    }
    return QDialog::exec();
}

int TfrmCadSuprema::minQuality() const
{
    return m_qualidadeMinima->value();
}

void TfrmCadSuprema::padrao()
{
    // Setting the sliders fires valueChanged, so brightness and sensitivity also reach the reader
    // when it is connected.
    m_brilho->setValue(FingerprintReader::kBrilhoPadrao);
    m_sensibilidade->setValue(FingerprintReader::kSensibilidadePadrao);
    m_qualidadeMinima->setValue(ReaderEnrolment::kQualidadePadrao);
}

void TfrmCadSuprema::showStep(const ReaderStep &step)
{
    m_status->setText(Translate(step.status));
    // A negative quality means the step has none, and the old quality display stays.
    if (step.quality < 0)
        return;
    m_qualidade->setNum(step.quality);
    m_qualidade->setStyleSheet(step.lowQuality ? QStringLiteral("color: red;") : QStringLiteral("color: blue;"));
}

void TfrmCadSuprema::capturar()
{
    if (!started())
        return;
    m_btnCapturar->setEnabled(false);
    m_btnSalvar->setEnabled(false);
    // The chosen minimum quality is stored before each capture. A failed store is logged under its
    // column name and the capture goes on.
    if (m_options) {
        if (const db::ExecResult saved = m_options->SaveBioQualidade(m_dm, minQuality()); !saved)
            core::LogError(QStringLiteral("KV00_NR_BIOQUALIDADE"), saved.error);
    }
    m_status->setText(Translate(texts::kCapturando));
    // The first read shows in the left panel.
    m_target = m_imgPadrao;
    m_reader->DefineJanela(true);
    const ReaderStep step = m_enrolment->capture(minQuality());
    showStep(step);
    // A failed first read reports false and lets the user try again at once; Save stays off.
    if (!step.ok) {
        m_btnCapturar->setEnabled(true);
        emit captureFinished(false);
        return;
    }
    // The verification read follows after m_pauseMs, with Capture still disabled.
    QTimer::singleShot(m_pauseMs, this, &TfrmCadSuprema::verificar);
}

void TfrmCadSuprema::verificar()
{
    m_status->setText(Translate(texts::kVerificando));
    m_target = m_imgCadastro;
    // The second read is checked against the same minimum quality and shows in the right panel.
    const ReaderStep step = m_enrolment->verify(minQuality());
    showStep(step);
    m_target = nullptr;
    m_reader->DefineJanela(false);
    m_btnCapturar->setEnabled(true);
    // Save becomes enabled and default only for a verified capture.
    m_btnSalvar->setEnabled(step.ok);
    m_btnSalvar->setDefault(step.ok);
    emit captureFinished(step.ok);
}

void TfrmCadSuprema::salvar()
{
    // A null enrolment counts as a failed bind, and the dialog then stays open with the failure
    // text.
    const std::optional<QString> bound = m_enrolment ? m_enrolment->bind(m_matricula, m_master) : std::nullopt;
    if (!bound) {
        m_status->setText(Translate(texts::kFalhaCaptura));
        return;
    }
    // The bound template is kept in m_template for the caller after accept.
    m_template = *bound;
    accept();
}

} // namespace q9::biometrics::ui
