#pragma once

#include "biometrics/camera.h"

#include <QDialog>
#include <QImage>
#include <memory>

class QLabel;
class QPushButton;

namespace q9::biometrics {
class PhotoStore;
}

namespace q9::biometrics::ui {

// "Cadastro de imagens": takes a photo with the camera or picks a file for
// one employee, or shows one photo; every rule lives in PhotoStore.
class TfrmCadFoto : public QDialog
{
    Q_OBJECT
public:
    // Capture mode for the employee; viewPath non-empty opens the view mode.
    TfrmCadFoto(PhotoStore &store, CameraFactory cameras, int employee, const QString &viewPath = {},
                QWidget *parent = nullptr);
    ~TfrmCadFoto() override;

    void iniciaCamera();
    void paraCamera();
    void jaTenhoFoto();
    void salva();

private:
    void showPicture(const QImage &image);
    void setCameraButtons(bool running);

    PhotoStore &m_store;
    CameraFactory m_cameras;
    std::unique_ptr<Camera> m_camera;
    int m_employee = 0;
    QString m_chosenFile;       // the picture came from this file
    QLabel *m_video = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_previewCaption = nullptr;
    QPushButton *m_btnIniciar = nullptr;
    QPushButton *m_btnSalvar = nullptr;
    QPushButton *m_btnJaTenho = nullptr;
};

} // namespace q9::biometrics::ui
