#pragma once

#include <QBitArray>
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace q9::sim {

// The signature a firmware image carries at kAddress: "Q9FW", the model code
// in two ASCII digits and the version in four ("Q9FW037300": model 3, 7300).
struct FirmwareSignature
{
    static constexpr int kAddress = 0xEFF0;
    int modelo = 0;
    QString versao;

    static std::optional<FirmwareSignature> read(const QByteArray &flash);
};

// A device's boot loader with its emulated flash (no I/O): 64 KiB, pages of
// 4 KiB, the top page its own. What it holds survives reconnects.
class BootLoader
{
public:
    static constexpr int kFlashSize = 0x10000;
    static constexpr int kPageSize = 0x1000;
    static constexpr int kLoaderStart = 0xF000;
    // What a fresh device's flash holds: the old program, not erased flash.
    static constexpr char kOldProgram = 0x5A;

    explicit BootLoader(int modelo);

    QByteArray flash() const { return m_flash; }
    int erases() const { return m_erases; }
    int dataRecords() const { return m_dataRecords; }
    // Called with the image's version once the closing sequence installed it.
    void setOnInstalled(std::function<void(const QString &)> fn) { m_onInstalled = std::move(fn); }

    // Faults for the next run: the line drops (no echo) once `records` more
    // data records were taken; the `nth` next data record (1 = next) gets "X".
    void disconnectAfterData(int records) { m_disconnectAfter = records; }
    void refuseData(int nth) { m_refuseNth = nth; }

    // One connection's view: the handshake, the record being assembled and
    // how far the fixed sequence went.
    class Session
    {
    public:
        explicit Session(BootLoader &loader) : m_loader(loader) {}
        struct Reply
        {
            QByteArray bytes;
            bool hangUp = false;   // the line drops; nothing more is answered
        };
        Reply feed(const QByteArray &bytes);

    private:
        void restart();
        // The echo, or "X" for a refused record.
        QByteArray take(const QByteArray &record, bool *hangUp);

        BootLoader &m_loader;
        QByteArray m_record;
        int m_opening = 0;
        int m_closing = 0;
        bool m_verified = false;
        bool m_deaf = false;
    };

private:
    bool erasePage(int pageByte);
    enum class Write { Ok, Refused, HangUp };
    Write write(quint16 address, const QByteArray &data);
    bool verify() const;
    void install();

    int m_modelo;
    QByteArray m_flash;
    QBitArray m_erased;
    int m_erases = 0;
    int m_dataRecords = 0;
    int m_disconnectAfter = -1;
    int m_refuseNth = 0;
    std::function<void(const QString &)> m_onInstalled;
};

} // namespace q9::sim
