#pragma once

#include <QObject>
#include <QString>

namespace q9::db {
class TdmMain;
}
namespace q9::kernel {
class TKernel;
}

namespace q9::device {
class DeviceRegistry;
}

namespace q9::operations {
class OperationPool;
}

namespace q9::devicesetup {


// The speed dialog's work: changing and detecting a device's line speed on an
// operation worker, and storing the code only after the device confirmed it.
// Lives on the GUI thread; results arrive as signals.
class VelocidadeModel : public QObject
{
    Q_OBJECT
public:
    VelocidadeModel(device::DeviceRegistry &registry, kernel::TKernel &kernel, operations::OperationPool &pool, db::TdmMain &dm,
                    int code, QObject *parent = nullptr);

    QString titulo() const;     // "Velocidade - [description]", translated
    QString textoAtual() const; // "9600 Bytes por segundo" ..., translated
    int codigoAtual() const;
    bool ocupado() const { return m_ocupado; }

    // Both run on a worker; nothing happens while one runs. A failed change
    // asks whether to detect; a failed detection is reported.
    void altera(int codigo);
    void detecta();

Q_SIGNALS:
    void status(const QString &text); // translated
    void ocupadoMudou(bool ocupado);
    void velocidadeGravada(int codigo);

private:
    void inicia(const char *texto);
    void termina();
    void grava(int codigo, const char *sucesso);

    device::DeviceRegistry &m_registry;
    kernel::TKernel &m_kernel;
    operations::OperationPool &m_pool;
    db::TdmMain &m_dm;
    int m_code = 0;
    bool m_ocupado = false;
};

} // namespace q9::devicesetup
