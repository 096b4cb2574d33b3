/*
 * Emulates a device's boot loader over a byte line: Session::feed gathers characters into Intel
 * HEX records, and take answers each one with its echo or "X". A run must first send the fixed
 * opening records in order. It then erases pages and writes data records, and an end-of-file
 * record checks the image's signature. The fixed closing records come last, and the final one
 * installs the image. BootLoader holds the flash and the erased-page marks and outlives sessions,
 * while each Session keeps only its own progress through the sequence.
 */
#include "bootloader.h"

#include "kernel/protocol/intelhexrecord.h"

#include <array>

namespace q9::sim {

using q9::kernel::protocol::IntelHexRecord;

namespace {

// The device's side of the fixed sequences, stated as the device knows them.
const std::array<QByteArray, 7> kOpening = {":0100000216E7", ":020000050000F9", ":020000050001F8", ":020000050002F7",
                                            ":020000050003F6", ":020000050700F2", ":030000030600FFF5"};
const std::array<QByteArray, 6> kClosing = {":020000050702F0", ":020000050701F1", ":020000030400F7",
                                            ":030000030601FCF7", ":020000030602F3", ":020000030501F5"};
constexpr quint8 kEraseCommand = 0x0C;

} // namespace

std::optional<FirmwareSignature> FirmwareSignature::read(const QByteArray &flash)
{
    const QByteArray s = flash.mid(kAddress, 10);
    if (s.size() != 10 || !s.startsWith("Q9FW"))
        return std::nullopt;
    bool modelOk = false;
    bool versionOk = false;
    FirmwareSignature sig;
    // Both fields must be digits: "Q9FW037300" gives model 3 and version "7300", kept as text so
    // leading zeros survive.
    sig.modelo = s.mid(4, 2).toInt(&modelOk);
    sig.versao = QString::fromLatin1(s.mid(6, 4));
    sig.versao.toInt(&versionOk);
    if (!modelOk || !versionOk)
        return std::nullopt;
    return sig;
}

BootLoader::BootLoader(int modelo)
    : m_modelo(modelo)
    , m_flash(kFlashSize, kOldProgram)
    , m_erased(kFlashSize / kPageSize)
{
}

bool BootLoader::erasePage(int pageByte)
{
    // The page byte is the high byte of the page's first address.
    const int start = pageByte << 8;
    // A page byte must be a multiple of 0x10 and below the loader's page: 0x20 erases 0x2000 to
    // 0x2FFF (page 2), while 0xF0 gives 0xF000 and is refused.
    if (pageByte % (kPageSize >> 8) != 0 || start >= kLoaderStart)
        return false;
    m_flash.replace(start, kPageSize, QByteArray(kPageSize, char(0xFF)));
    m_erased.setBit(start / kPageSize);
    ++m_erases;
    return true;
}

BootLoader::Write BootLoader::write(quint16 address, const QByteArray &data)
{
    const int end = address + int(data.size());
    if (end > kLoaderStart || data.isEmpty())
        return Write::Refused;
    // Every page the record touches must have been erased since the last install: 16 bytes at
    // 0x0FF8 end at 0x1008 and need pages 0 and 1.
    for (int page = address / kPageSize; page <= (end - 1) / kPageSize; ++page)
        if (!m_erased.testBit(page))
            return Write::Refused;
    if (m_refuseNth > 0 && --m_refuseNth == 0)
        return Write::Refused;
    // disconnectAfterData(2) lets two records through and hangs up on the third without storing
    // it; the count then returns to -1 so later runs are not cut.
    if (m_disconnectAfter == 0) {
        m_disconnectAfter = -1;
        return Write::HangUp;
    }
    m_flash.replace(address, data.size(), data);
    ++m_dataRecords;
    if (m_disconnectAfter > 0)
        --m_disconnectAfter;
    return Write::Ok;
}

bool BootLoader::verify() const
{
    const auto sig = FirmwareSignature::read(m_flash);
    return sig && sig->modelo == m_modelo;
}

void BootLoader::install()
{
    // Clearing the erase marks makes the next run erase again before it may write; the version
    // comes from the signature verify() already accepted.
    m_erased.fill(false);
    if (m_onInstalled)
        m_onInstalled(FirmwareSignature::read(m_flash)->versao);
}

BootLoader::Session::Reply BootLoader::Session::feed(const QByteArray &bytes)
{
    Reply reply;
    for (char c : bytes) {
        if (m_record.isEmpty()) {
            // Between records a "U" starts over: the program woke the loader
            // again (a new run over a line that stayed open).
            if (c == 'U') {
                restart();
                reply.bytes += 'U';
            } else if (c == ':' && !m_deaf) {
                m_record = ":";
            }
            continue;
        }
        if (m_deaf)
            continue;
        m_record += c;
        if (m_record.size() < 3)
            continue;
        const int length = IntelHexRecord::recordLength(QByteArrayView(m_record).sliced(1, 2));
        // Keep gathering until the text reaches the length read from its two length characters; a
        // negative length means those are unreadable, and the record is answered "X" at once.
        if (length >= 0 && m_record.size() < length)
            continue;
        const QByteArray record = m_record;
        m_record.clear();
        reply.bytes += length < 0 ? QByteArray("X") : take(record, &reply.hangUp);
        // On a hang-up the rest of the bytes are dropped, and the session stays deaf until a 'U'
        // arrives.
        if (reply.hangUp) {
            m_deaf = true;
            return reply;
        }
    }
    return reply;
}

void BootLoader::Session::restart()
{
    m_record.clear();
    m_opening = 0;
    m_closing = 0;
    m_verified = false;
    m_deaf = false;
}

QByteArray BootLoader::Session::take(const QByteArray &text, bool *hangUp)
{
    static const QByteArray refused("X");
    const auto record = IntelHexRecord::parse(text);
    if (!record)
        return refused;
    if (m_opening < int(kOpening.size())) {
        if (text != kOpening[m_opening])
            return refused;
        ++m_opening;
        return text;
    }
    if (m_verified) {
        if (m_closing >= int(kClosing.size()) || text != kClosing[m_closing])
            return refused;
        if (++m_closing == int(kClosing.size()))
            m_loader.install();
        return text;
    }
    switch (record->type) {
    case IntelHexRecord::StartSegmentAddress:
        if (record->data.size() != 2 || quint8(record->data[0]) != kEraseCommand)
            return refused;
        return m_loader.erasePage(quint8(record->data[1])) ? text : refused;
    case IntelHexRecord::Data:
        switch (m_loader.write(record->address, record->data)) {
        case Write::Ok: return text;
        case Write::Refused: return refused;
        case Write::HangUp: *hangUp = true; return {};
        }
        return refused;
    case IntelHexRecord::EndOfFile:
        // The image is checked whole before the closing sequence may install it.
        m_verified = m_loader.verify();
        return m_verified ? text : refused;
    default:
        return refused;
    }
}

} // namespace q9::sim
