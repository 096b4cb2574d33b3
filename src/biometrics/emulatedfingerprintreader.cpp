#include "biometrics/emulatedfingerprintreader.h"

namespace q9::biometrics {

EmulatedFingerprintReader::EmulatedFingerprintReader(QObject *parent)
    : FingerprintReader(parent)
{
    // The library delivers 8-bit grey PGM images; windows want a QImage.
    connect(&m_hamster, &kernel::THamster::OnImagem, this, [this](const QByteArray &pgm) {
        const QImage image = QImage::fromData(pgm, "PGM");
        if (!image.isNull())
            emit imageCaptured(image);
    });
}

} // namespace q9::biometrics
