/*
 * Checks the record classes one by one. TEvento::create gives an object for types 2 to 5, FromLine
 * parses a text line, EventDateTime turns the date and time fields into a QDateTime, ToLine writes
 * the fixed-width line back and FromDeviceBytes reads the compact binary form. FromLine needs the
 * NSR, type, hour and minute to be integers. The calendar date is only checked when EventDateTime
 * converts it.
 */
#include "records/afdevento.h"

#include <gtest/gtest.h>
#include <ctime>

using namespace q9::records::afd;

namespace {

// Each int is cut to one char, so values 0 to 255 give exactly that byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Appends text cut or NUL-padded to exactly width bytes, matching the fixed fields of the binary
// form. An empty text gives width NUL bytes.
QByteArray padded(QByteArray head, const QByteArray &text, int width)
{
    QByteArray field = text.left(width);
    field.append(QByteArray(width - field.size(), '\0'));
    return head + field;
}

} // namespace

TEST(AfdRecord, FromLineReadsEachTypeAndItsEventDate)
{
    struct Case {
        QString line;
        int type;
        qint64 nsr;
        QDateTime when;
    };
    // The type 2 case uses the largest NSR, 999999999, and shows that the employer line's own date
    // and time are what EventDateTime returns.
    const Case cases[] = {
        {QStringLiteral("0000000033140320240805012345678901"), 3, 3,
         QDateTime(QDate(2024, 3, 14), QTime(8, 5))},
        // Type 4 contributes the date before the adjustment.
        {QStringLiteral("0000000124010120242359020120240001"), 4, 12,
         QDateTime(QDate(2024, 1, 1), QTime(23, 59))},
        {QStringLiteral("0000000555290220240000I012345678901JOSE"), 5, 55,
         QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {QStringLiteral("9999999992311220991200112345678000199"), 2, 999999999,
         QDateTime(QDate(2099, 12, 31), QTime(12, 0))},
    };
    for (const Case &c : cases) {
        auto record = TEvento::create(c.type);
        ASSERT_TRUE(record) << c.type;
        QString error;
        ASSERT_TRUE(record->FromLine(c.line, &error)) << c.line.toStdString() << error.toStdString();
        EXPECT_EQ(record->nsr(), c.nsr);
        EXPECT_EQ(record->type(), c.type);
        EXPECT_EQ(record->EventDateTime(), c.when) << c.line.toStdString();
    }
    // There is no record class for types 1 and 9.
    EXPECT_EQ(TEvento::create(1), nullptr);
    EXPECT_EQ(TEvento::create(9), nullptr);
}

TEST(AfdRecord, FromLineReportsConversionErrors)
{
    struct Case {
        QString line;
        QString error;
    };
    // The error quotes the first field that fails: the nine NSR characters, the hour or minute
    // pair, or an empty string when the line ends before the field. A leading minus sign is not
    // accepted in the NSR.
    const Case cases[] = {
        {QStringLiteral("00000A0033140320240805"), QStringLiteral("'00000A003' não é um valor inteiro válido")},
        {QStringLiteral("0000000033140320240X05"), QStringLiteral("'0X' não é um valor inteiro válido")},
        {QStringLiteral("000000003314032024080 "), QStringLiteral("'0 ' não é um valor inteiro válido")},
        {QStringLiteral("00000000331403202408"), QStringLiteral("'' não é um valor inteiro válido")},
        {QStringLiteral("0000000033"), QStringLiteral("'' não é um valor inteiro válido")},
        {QStringLiteral("-00000003314032024080"), QStringLiteral("'-00000003' não é um valor inteiro válido")},
    };
    for (const Case &c : cases) {
        TRegPonto record;
        QString error;
        EXPECT_FALSE(record.FromLine(c.line, &error)) << c.line.toStdString();
        EXPECT_EQ(error, c.error) << c.line.toStdString();
    }
    TRegPonto other;
    // A type 3 record refuses a line whose type digit is 2. The error pointer may be omitted.
    EXPECT_FALSE(other.FromLine(QStringLiteral("0000000032140320240805")));
}

TEST(AfdRecord, EventDateTimeRejectsImpossibleDatesAndTimes)
{
    // The hour and minute here are integers, so FromLine accepts every line. Only EventDateTime
    // finds that the date or time cannot exist; it then returns an invalid value with the date
    // message.
    const QString lines[] = {
        QStringLiteral("0000000033320320240805"), // day 32
        QStringLiteral("0000000033291320240805"), // month 13
        QStringLiteral("0000000033290220230805"), // 29 Feb of a common year
        QStringLiteral("0000000033140320242405"), // hour 24
        QStringLiteral("0000000033140320240860"), // minute 60
        QStringLiteral("00000000331403 0240805"), // blank in the year
    };
    for (const QString &line : lines) {
        TRegPonto record;
        ASSERT_TRUE(record.FromLine(line)) << line.toStdString();
        QString error;
        EXPECT_FALSE(record.EventDateTime(&error).isValid()) << line.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral("não é uma data e hora válida"))) << error.toStdString();
    }
}

TEST(AfdRecord, EmployerLineIsNormalisedAndWrittenBack)
{
    // Field order: NSR, type 2, date and time, identifier kind, a 14-character CNPJ/CPF, a
    // 12-digit CEI, a 150-character company name and a 100-character place.
    const QString line = QStringLiteral("000000001") + QStringLiteral("2") + QStringLiteral("010220241530")
        + QStringLiteral("1") + QStringLiteral("12.345.678/000")
        + QStringLiteral("000123456789") + QStringLiteral("Padaria São João ~{Ltda}").leftJustified(150)
        + QStringLiteral("Rua das Águas, 10").leftJustified(100);
    TRegEmpresa record;
    ASSERT_TRUE(record.FromLine(line));
    const TEmpregador &e = record.employer();
    EXPECT_EQ(e.identifierKind(), QLatin1Char('2'));   // AFD 1 (CNPJ) is held as '2'
    // Only digits are kept, left-padded with zeros to 14, so the 11 digits of 12.345.678/000
    // become 00012345678000.
    EXPECT_EQ(e.cnpjCpf(), QStringLiteral("00012345678000"));
    EXPECT_EQ(e.cei(), QStringLiteral("000123456789"));
    // Names are upper-cased. ~, { and } become spaces while Ã is kept; in the place, Á becomes a
    // space.
    EXPECT_EQ(e.companyName(), QStringLiteral("PADARIA SÃO JOÃO   LTDA ").leftJustified(150));
    EXPECT_EQ(e.place(), QStringLiteral("RUA DAS  GUAS, 10").leftJustified(100));

    const QString out = record.ToLine();
    EXPECT_EQ(out.size(), record.RecordLength());
    // NSR, type, date, time, then the identifier kind written back in AFD form as 1.
    EXPECT_EQ(out.left(23), QStringLiteral("00000000120102202415301"));
    TRegEmpresa again;
    ASSERT_TRUE(again.FromLine(out));
    // Parsing the written line and writing it again gives the same text, so the normalisation is
    // stable.
    EXPECT_EQ(again.ToLine(), out);
}

TEST(AfdRecord, EmployerFieldRules)
{
    TEmpregador e;
    EXPECT_EQ(e.cei(), QStringLiteral("000000000000"));
    EXPECT_TRUE(e.cnpjCpf().isEmpty());
    EXPECT_EQ(e.afdIdentifierKind(), QLatin1Char('0'));

    struct Case { QString in; QString doc; QString cei; };
    // The CNPJ/CPF keeps the last 14 digits and the CEI the last 12, both left-padded with zeros.
    // For example, 9912345678000199 loses its first two digits. An empty value gives all zeros,
    // unlike the untouched default.
    const Case cases[] = {
        {QStringLiteral("123.456.789-09"), QStringLiteral("00012345678909"), QStringLiteral("012345678909")},
        {QStringLiteral("12 345 678 0001 99"), QStringLiteral("12345678000199"), QStringLiteral("345678000199")},
        {QStringLiteral("9912345678000199"), QStringLiteral("12345678000199"), QStringLiteral("345678000199")},
        {QString(), QStringLiteral("00000000000000"), QStringLiteral("000000000000")},
    };
    for (const Case &c : cases) {
        e.setCnpjCpf(c.in);
        e.setCei(c.in);
        EXPECT_EQ(e.cnpjCpf(), c.doc) << c.in.toStdString();
        EXPECT_EQ(e.cei(), c.cei) << c.in.toStdString();
    }

    // Names keep the accented letters of the allowed set; the place does not.
    e.setCompanyName(QStringLiteral("ação ñü ÿ€ß|x") + QString(200, QLatin1Char('y')));
    EXPECT_EQ(e.companyName().size(), 150);
    // ÿ, €, ß and | each become a space, which with the original space gives five spaces between
    // ÑÜ and X.
    EXPECT_TRUE(e.companyName().startsWith(QStringLiteral("AÇÃO ÑÜ     X")));
    e.setPlace(QStringLiteral("ação"));
    EXPECT_EQ(e.place(), QStringLiteral("A  O").leftJustified(100));

    // AFD kind 1 is held as 2 and AFD 2 as 1, and afdIdentifierKind maps them back. An unknown AFD
    // kind leaves identifierKind null.
    const QChar kinds[][2] = {{u'1', u'2'}, {u'2', u'1'}};
    for (const auto &k : kinds) {
        TEmpregador x;
        x.setIdentifierKindFromAfd(k[0]);
        EXPECT_EQ(x.identifierKind(), k[1]);
        EXPECT_EQ(x.afdIdentifierKind(), k[0]);
    }
    TEmpregador unset;
    unset.setIdentifierKindFromAfd(QLatin1Char('7'));
    EXPECT_TRUE(unset.identifierKind().isNull());
}

TEST(AfdRecord, ToLineWritesEachTypeAtItsRecordLength)
{
    TRegPonto punch;
    punch.setNsr(33);
    punch.setDate(QDate(2024, 3, 14));
    punch.setTime(8, 5);
    punch.user().setPis(QStringLiteral("12345678901"));
    EXPECT_EQ(punch.ToLine(), QStringLiteral("0000000333140320240805012345678901"));

    TRegAjuste adj;
    adj.setNsr(7);
    adj.setDate(QDate(2024, 1, 1));
    adj.setTime(23, 59);
    adj.setAdjusted(QDate(2024, 1, 2), 0, 1);
    // After the event date and time come the adjusted date and the adjusted hour and minute, each
    // zero-padded.
    EXPECT_EQ(adj.ToLine(), QStringLiteral("0000000074010120242359020120240001"));

    TRegUsuarioEquipamento user;
    user.setNsr(8);
    user.setDate(QDate(1980, 1, 1));
    user.setTime(0, 0);
    user.user().setOperation(4);
    user.user().setPis(QStringLiteral("123"));
    user.user().setName(QStringLiteral("José da Silva"));
    // Operation 4 is written as E, the PIS is zero-padded to 12 digits, and the name is
    // upper-cased and padded to 52.
    EXPECT_EQ(user.ToLine(), QStringLiteral("000000008") + QStringLiteral("5") + QStringLiteral("01011980")
                                 + QStringLiteral("0000") + QStringLiteral("E") + QStringLiteral("000000000123")
                                 + QStringLiteral("JOSÉ DA SILVA").leftJustified(52));

    TRegEmpresa fresh;
    const TEvento *records[] = {&punch, &adj, &user, &fresh};
    for (const TEvento *r : records)
        EXPECT_EQ(r->ToLine().size(), r->RecordLength()) << r->type();
    // From index 22, a fresh employer line holds identifier kind 0, then 26 zeros for the empty
    // CNPJ/CPF and CEI.
    EXPECT_EQ(fresh.ToLine().mid(22, 27), QStringLiteral("0") + QString(26, QLatin1Char('0')));
}

TEST(AfdRecord, FromDeviceBytesReadsTheCompactForm)
{
    // NSR 0x0102 = 258, type 3, day 16000 = 0x3E80 -> 22/10/2023, 07:30,
    // PIS as 6 BCD bytes keeps all 12 digits.
    const QByteArray punchBytes = bytes({0x01, 0x02, 0x03, 0x80, 0x3E, 7, 30,
                                         0x01, 0x23, 0x45, 0x67, 0x89, 0x01});
    TRegPonto punch;
    ASSERT_TRUE(punch.FromDeviceBytes(punchBytes));
    EXPECT_EQ(punch.user().pis(), QStringLiteral("012345678901"));
    EXPECT_EQ(punch.ToLine(), QStringLiteral("0000002583221020230730012345678901"));
    EXPECT_EQ(punch.EventDateTime(), QDateTime(QDate(2023, 10, 22), QTime(7, 30)));

    // NSR 5, type 4, day 0 (01/01/1980) at 23:59, then adjusted day 1 with the low byte first
    // (02/01/1980) at 00:01.
    const QByteArray adjBytes = bytes({0x00, 0x05, 0x04, 0x00, 0x00, 23, 59, 0x01, 0x00, 0, 1});
    TRegAjuste adj;
    ASSERT_TRUE(adj.FromDeviceBytes(adjBytes));
    EXPECT_EQ(adj.ToLine(), QStringLiteral("0000000054010119802359020119800001"));

    // Byte 0x35 holds type 5 in the low nibble and operation 3 in the high nibble, which is
    // written as A. NSR 0xFFFF gives 65535, and day 1 gives 02/01/1980.
    QByteArray userBytes = bytes({0xFF, 0xFF, 0x35, 0x01, 0x00, 12, 0,
                                  0x98, 0x76, 0x54, 0x32, 0x10, 0x99});
    userBytes = padded(userBytes, QByteArray("Ma\xe7\xe3 Ana\x01"), 52);
    TRegUsuarioEquipamento user;
    ASSERT_TRUE(user.FromDeviceBytes(userBytes));
    EXPECT_EQ(user.user().operation(), 3);
    EXPECT_EQ(user.ToLine(), QStringLiteral("000065535") + QStringLiteral("5") + QStringLiteral("02011980")
                                 + QStringLiteral("1200") + QStringLiteral("A") + QStringLiteral("987654321099")
                                 + QStringLiteral("MAÇÃ ANA").leftJustified(52));

    // Byte 0x12 holds type 2 and AFD kind 1 in the high nibble, which becomes internal kind 2. The
    // all-NUL CEI reads as twelve zeros, and the 0x1f byte in the name becomes a space.
    QByteArray empBytes = bytes({0x00, 0x01, 0x12, 0x00, 0x00, 8, 0});
    empBytes = padded(empBytes, "12345678000199", 14);
    empBytes = padded(empBytes, "", 12);
    empBytes = padded(empBytes, "Firma\x1f Ltda", 150);
    empBytes = padded(empBytes, "Centro", 100);
    TRegEmpresa emp;
    ASSERT_TRUE(emp.FromDeviceBytes(empBytes));
    EXPECT_EQ(emp.employer().identifierKind(), QLatin1Char('2'));
    EXPECT_EQ(emp.employer().cei(), QStringLiteral("000000000000"));
    EXPECT_EQ(emp.ToLine(), QStringLiteral("00000000120101198008001") + QStringLiteral("12345678000199")
                                + QStringLiteral("000000000000") + QStringLiteral("FIRMA  LTDA").leftJustified(150)
                                + QStringLiteral("CENTRO").leftJustified(100));
}

TEST(AfdRecord, FromDeviceBytesChecksLengthTypeAndDigitsBeforeReading)
{
    struct Case { int type; int needed; };
    // Each needed length is the 7-byte common head (NSR 2, type 1, day 2, hour 1, minute 1) plus
    // the body. That body is 14+12+150+100 for type 2, 6 PIS bytes for type 3, 4 for the adjusted
    // day and time of type 4, and 6+52 for type 5.
    const Case cases[] = {{2, 283}, {3, 13}, {4, 11}, {5, 65}};
    for (const Case &c : cases) {
        QByteArray full(c.needed, '\0');
        full[2] = char(c.type);
        full[5] = 9;
        // Every shorter length must fail before anything is stored, so the hour 9 from byte 5 must
        // not appear.
        for (int n = 0; n < c.needed; ++n) {
            auto record = TEvento::create(c.type);
            EXPECT_FALSE(record->FromDeviceBytes(
                reinterpret_cast<const unsigned char *>(full.constData()), n))
                << "type " << c.type << " length " << n;
            EXPECT_EQ(record->hour(), 0);
        }
        auto ok = TEvento::create(c.type);
        EXPECT_TRUE(ok->FromDeviceBytes(full)) << c.type;
        EXPECT_EQ(ok->hour(), 9);

        // Another type in byte 2 leaves the record empty.
        QByteArray wrong = full;
        wrong[2] = char(c.type == 3 ? 5 : 3);
        auto other = TEvento::create(c.type);
        EXPECT_FALSE(other->FromDeviceBytes(wrong));
        EXPECT_EQ(other->hour(), 0);
        EXPECT_TRUE(other->dateText().isEmpty());
    }
    // A null buffer fails even with a length that would otherwise be enough.
    EXPECT_FALSE(TRegPonto().FromDeviceBytes(nullptr, 13));

    // 0x2A has a nibble above 9, so the BCD check fails and the valid NSR bytes are not stored
    // either.
    const QByteArray badBcd = bytes({0, 1, 3, 0, 0, 1, 1, 0x01, 0x2A, 0, 0, 0, 0});
    TRegPonto punch;
    EXPECT_FALSE(punch.FromDeviceBytes(badBcd));
    EXPECT_EQ(punch.nsr(), 0);
}

TEST(AfdRecord, EventInTheHourADaylightSavingChangeSkipsKeepsItsWallTime)
{
    const QByteArray oldTz = qgetenv("TZ");
    // TZ is set and tzset called so the local-time conversion uses that zone. The earlier value,
    // or its absence, is restored before when is checked.
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    TRegPonto record;
    ASSERT_TRUE(record.FromLine(QStringLiteral("0000000013041120180030012345678901")));
    const QDateTime when = record.EventDateTime();
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    ASSERT_TRUE(when.isValid());
    // The date and wall time must match the line exactly, even though the test name places this
    // hour in a daylight saving gap.
    EXPECT_EQ(when.date(), QDate(2018, 11, 4));
    EXPECT_EQ(when.time(), QTime(0, 30));
}
