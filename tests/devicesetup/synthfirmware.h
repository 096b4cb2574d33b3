#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace q9::test {

// A synthetic firmware image: `bytes` pseudo-random program bytes from address
// 0 in 32-byte lines, the signature "Q9FW" + model (2 digits) + version (4
// digits) at 0xEFF0, and the end record. `flash` is what the programmed area
// (below 0xF000) must hold afterwards: the bytes, the signature, 0xFF elsewhere.
// Checksums are computed here, apart from the code under test.
struct SynthFirmware
{
    QByteArray hex;
    QByteArray flash;

    static QByteArray line(int address, int type, const QByteArray &data)
    {
        QByteArray body;
        body.append(char(data.size())).append(char(address >> 8)).append(char(address & 0xFF)).append(char(type)).append(data);
        int sum = 0;
        for (char c : body)
            sum += quint8(c);
        body.append(char((256 - sum % 256) % 256));
        return ':' + body.toHex().toUpper() + "\r\n";
    }

    static SynthFirmware make(int model, const QString &version, int bytes, quint32 seed = 1)
    {
        SynthFirmware f;
        f.flash = QByteArray(0xF000, char(0xFF));
        f.hex = line(0, 0x04, QByteArray::fromHex("0000"));
        quint32 x = seed;
        QByteArray program(bytes, Qt::Uninitialized);
        for (char &c : program) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 16);
        }
        for (int at = 0; at < bytes; at += 32) {
            const QByteArray chunk = program.mid(at, 32);
            f.hex += line(at, 0x00, chunk);
            f.flash.replace(at, chunk.size(), chunk);
        }
        const QByteArray signature = "Q9FW" + QByteArray::number(model).rightJustified(2, '0') + version.toLatin1();
        f.hex += line(0xEFF0, 0x00, signature);
        f.flash.replace(0xEFF0, signature.size(), signature);
        f.hex += ":00000001FF\r\n";
        return f;
    }

    bool save(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(hex) == hex.size();
    }
};

} // namespace q9::test
