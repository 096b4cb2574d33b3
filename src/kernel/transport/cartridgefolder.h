#pragma once

#include "kernel/records.h"

#include <QByteArray>
#include <QString>
#include <utility>

namespace q9::kernel::transport {

// The USB cartridge: a folder of files that answers the same requests a
// device does (see docs/protocol.md). Its records come as one packet and are
// never deleted. The image of a cartridge is every file of the folder with
// the memory size it was made for.
class CartridgeFolder
{
public:
    explicit CartridgeFolder(QString folder);

    // Status (error code) and answer payload for one request.
    std::pair<int, QByteArray> handle(quint16 opcode, const QByteArray &request);

    QString folder() const { return m_folder; }
    QString path(const QString &name) const;
    // Memory size of this cartridge: the number in the file "memoria", else
    // the size without expansion.
    int memoria() const;

    QByteArray image() const;
    // ErroImagemIncompativel when the image was made for another memory size.
    int restore(const QByteArray &image);

    static constexpr const char *kRegistros = "registros.q9";

private:
    QByteArray readFile(const QString &name, bool *exists = nullptr) const;
    bool writeFile(const QString &name, const QByteArray &data) const;

    QString m_folder;
};

} // namespace q9::kernel::transport
