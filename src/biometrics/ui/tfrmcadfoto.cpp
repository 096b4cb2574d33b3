/*
 * Captures a photo of one employee from a camera or takes it from an image file, or only shows an
 * existing picture when a view path is given. A camera made by the CameraFactory on start streams
 * frames into the video label. Save passes either the chosen file or a camera grab to PhotoStore,
 * and the file wins when both exist. m_chosenFile and m_camera together decide what Save does, so
 * starting the camera clears the file and picking a file stops the camera.
 */
#include "biometrics/ui/tfrmcadfoto.h"

#include "biometrics/photostore.h"
#include "core/notifier.h"
#include "core/translate.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace q9::biometrics::ui {

using core::Translate;

namespace {
const QString kProblemasWebcam =
    QStringLiteral("Atenção: Problemas ao iniciar a webcam.\rVocê conectou a câmera ao computador?");
// The preview label is half this size, 160 by 120.
constexpr int kVideoWidth = 320;
constexpr int kVideoHeight = 240;
}

TfrmCadFoto::TfrmCadFoto(PhotoStore &store, CameraFactory cameras, int employee, const QString &viewPath,
                         QWidget *parent)
    : QDialog(parent), m_store(store), m_cameras(std::move(cameras)), m_employee(employee)
{
    setObjectName(QStringLiteral("frmCadFoto"));
    setWindowTitle(Translate(QStringLiteral("Cadastro de imagens")));
    auto *layout = new QVBoxLayout(this);
    auto *pictures = new QHBoxLayout;
    auto *videoColumn = new QVBoxLayout;
    m_video = new QLabel(this);
    m_video->setObjectName(QStringLiteral("pnVideo"));
    m_video->setFixedSize(kVideoWidth, kVideoHeight);
    m_video->setAlignment(Qt::AlignCenter);
    m_video->setFrameShape(QFrame::Box);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    videoColumn->addWidget(m_video);
    videoColumn->addWidget(m_status);
    auto *previewColumn = new QVBoxLayout;
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("imgPrevia"));
    m_preview->setFixedSize(kVideoWidth / 2, kVideoHeight / 2);
    m_preview->setAlignment(Qt::AlignCenter);
    m_previewCaption = new QLabel(this);
    previewColumn->addWidget(m_preview);
    previewColumn->addWidget(m_previewCaption);
    previewColumn->addStretch();
    pictures->addLayout(videoColumn);
    pictures->addLayout(previewColumn);
    layout->addLayout(pictures);

    auto *buttons = new QHBoxLayout;
    m_btnIniciar = new QPushButton(Translate(QStringLiteral("Iniciar câmera")), this);
    m_btnIniciar->setObjectName(QStringLiteral("btnIniciar"));
    m_btnJaTenho = new QPushButton(Translate(QStringLiteral("Já tenho a foto")), this);
    m_btnJaTenho->setObjectName(QStringLiteral("btnJaTenho"));
    m_btnSalvar = new QPushButton(Translate(QStringLiteral("Salvar")), this);
    m_btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    auto *fechar = new QPushButton(Translate(QStringLiteral("Fechar")), this);
    fechar->setObjectName(QStringLiteral("btnFechar"));
    buttons->addWidget(m_btnIniciar);
    buttons->addWidget(m_btnJaTenho);
    buttons->addStretch();
    buttons->addWidget(m_btnSalvar);
    buttons->addWidget(fechar);
    layout->addLayout(buttons);

    // One button toggles the camera: it stops a running one, else starts one.
    connect(m_btnIniciar, &QPushButton::clicked, this, [this] {
        if (m_camera)
            paraCamera();
        else
            iniciaCamera();
    });
    connect(m_btnJaTenho, &QPushButton::clicked, this, &TfrmCadFoto::jaTenhoFoto);
    connect(m_btnSalvar, &QPushButton::clicked, this, &TfrmCadFoto::salva);
    connect(fechar, &QPushButton::clicked, this, &QDialog::reject);

    // Save stays off until a camera runs or a file is picked.
    m_btnSalvar->setEnabled(false);
    // View mode disables both sources and shows the path in the status line. The image is read by
    // its content, not by its extension.
    if (!viewPath.isEmpty()) {
        m_btnIniciar->setEnabled(false);
        m_btnJaTenho->setEnabled(false);
        m_status->setText(viewPath);
        QImageReader reader(viewPath);
        reader.setDecideFormatFromContent(true);
        showPicture(reader.read());
    }
}

TfrmCadFoto::~TfrmCadFoto()
{
    // Stopping the camera here releases it even when the dialog is closed while it runs.
    paraCamera();
}

void TfrmCadFoto::setCameraButtons(bool running)
{
    m_btnIniciar->setText(Translate(running ? QStringLiteral("Parar câmera") : QStringLiteral("Iniciar câmera")));
    // Stopping the camera turns Save off; jaTenhoFoto enables it again after a file is picked.
    m_btnSalvar->setEnabled(running);
}

void TfrmCadFoto::iniciaCamera()
{
    // A started camera replaces any picked file as the source of Save.
    m_chosenFile.clear();
    m_camera = m_cameras ? m_cameras() : nullptr;
    // An empty factory, a null camera or a failed start all end in the webcam error message, with
    // the camera released.
    if (!m_camera || !m_camera->start()) {
        m_camera.reset();
        core::fncMensagem(kProblemasWebcam, core::BoxKind::ErrorOk);
        setCameraButtons(false);
        return;
    }
    connect(m_camera.get(), &Camera::frameChanged, this, &TfrmCadFoto::showPicture);
    connect(m_camera.get(), &Camera::statusChanged, m_status, &QLabel::setText);
    setCameraButtons(true);
}

void TfrmCadFoto::paraCamera()
{
    if (!m_camera)
        return;
    // The camera's connections to this dialog are cut before it stops, so no late frame reaches
    // showPicture.
    m_camera->disconnect(this);
    m_camera->stop();
    m_camera.reset();
    setCameraButtons(false);
}

void TfrmCadFoto::showPicture(const QImage &image)
{
    // Fits the image inside the label and keeps its shape: 640 by 480 becomes 320 by 240.
    m_video->setPixmap(QPixmap::fromImage(image.scaled(m_video->size(), Qt::KeepAspectRatio)));
}

void TfrmCadFoto::jaTenhoFoto()
{
    // The camera is stopped first so that Save uses the file.
    paraCamera();
    QFileDialog dialog(this, Translate(QStringLiteral("Selecione a foto que deseja associar ao funcionário")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({Translate(QStringLiteral("Todos os arquivos de imagem")) + QStringLiteral(" (*.bmp *.jpg)"),
                           Translate(QStringLiteral("Arquivos de Bitmap (*.bmp)")),
                           Translate(QStringLiteral("Arquivos JPG (*.jpg)"))});
    // Cancelling leaves the earlier file, if any, as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_chosenFile = dialog.selectedFiles().constFirst();
    QImageReader reader(m_chosenFile);
    reader.setDecideFormatFromContent(true);
    showPicture(reader.read());
    m_btnSalvar->setEnabled(true);
}

void TfrmCadFoto::salva()
{
    PhotoOutcome out;
    if (!m_chosenFile.isEmpty()) {
        bool move = false;
        // Only a non-JPEG file raises the move question; a JPEG goes with move false.
        if (!PhotoStore::isJpeg(m_chosenFile)) {
            const QString question = core::TranslateFill(QStringLiteral("Mover %s  para pasta padrão Velmar?"),
                                                         {QFileInfo(m_chosenFile).fileName()});
            move = core::showMessage(question, core::BoxKind::InfoYesNo) == core::BoxButton::Yes;
        }
        out = m_store.saveChosen(m_employee, m_chosenFile, move);
        // After a file is saved, Save stays off until another picture is chosen. A camera save
        // leaves it on for more captures.
        if (out.ok) {
            m_chosenFile.clear();
            m_btnSalvar->setEnabled(false);
        }
    } else if (m_camera) {
        out = m_store.saveCapture(m_employee, m_camera->grab());
    } else {
        // There is neither a file nor a running camera, so there is nothing to save.
        return;
    }
    core::showMessage(out.shown, out.kind);
    if (out.ok) {
        // The preview is reloaded from the path PhotoStore wrote.
        m_preview->setPixmap(QPixmap(out.path).scaled(m_preview->size(), Qt::KeepAspectRatio));
        m_previewCaption->setText(Translate(QStringLiteral("Prévia da imagem")));
    }
}

} // namespace q9::biometrics::ui
