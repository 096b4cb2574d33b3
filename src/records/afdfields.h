#pragma once

#include <QString>

namespace q9::records::afd {

// Text rules of AFD fields: fixed widths, a restricted character set, upper case.
namespace AfdText {

// Blank to "z" and the accented Western letters the format allows in names.
bool isAllowedNameChar(QChar c);
// Removes ".", "/", "-" and blanks, left-pads with "0"; a longer text keeps its last `width`.
QString digitsField(const QString &text, int width);
// Characters outside the allowed set become blanks; right-padded or cut to `width`; upper case.
QString nameField(const QString &text, int width);
// Like nameField, but only blank to "z" is allowed.
QString plainField(const QString &text, int width);

} // namespace AfdText

// The employer carried by a type 2 record. The identifier kind is held inverted
// relative to the AFD code (AFD 1 = CNPJ is held as '2', AFD 2 = CPF as '1').
class TEmpregador
{
public:
    static constexpr int kDocWidth = 14;
    static constexpr int kCeiWidth = 12;
    static constexpr int kNameWidth = 150;
    static constexpr int kPlaceWidth = 100;

    QChar identifierKind() const { return m_kind; }     // held form; null when unset
    QString cnpjCpf() const { return m_doc; }
    QString cei() const { return m_cei; }
    QString companyName() const { return m_name; }
    QString place() const { return m_place; }

    void setIdentifierKind(QChar held) { m_kind = held; }
    // From the AFD code ('1' CNPJ, '2' CPF); anything else leaves the kind unset.
    void setIdentifierKindFromAfd(QChar afdCode);
    // The AFD code written to a line; '0' when the kind is unset or unknown.
    QChar afdIdentifierKind() const;

    void setCnpjCpf(const QString &text) { m_doc = AfdText::digitsField(text, kDocWidth); }
    void setCei(const QString &text) { m_cei = AfdText::digitsField(text, kCeiWidth); }
    void setCompanyName(const QString &text) { m_name = AfdText::nameField(text, kNameWidth); }
    void setPlace(const QString &text) { m_place = AfdText::plainField(text, kPlaceWidth); }

private:
    QChar m_kind;
    QString m_doc;
    QString m_cei = QStringLiteral("000000000000");
    QString m_name;
    QString m_place;
};

// The employee carried by type 3 and type 5 records (not the device-user list item).
class TUsuarioEquipamento
{
public:
    static constexpr int kPisWidth = 12;
    static constexpr int kNameWidth = 52;

    QString pis() const { return m_pis; }
    QString name() const { return m_name; }
    int operation() const { return m_operation; }       // 2 inclusion, 3 change, 4 removal
    // "I", "A", "E"; a blank for an unknown code.
    QChar operationLetter() const;

    // Left-padded with "0" (a longer text keeps its last 12, so the line keeps its width).
    void setPis(const QString &text);
    void setName(const QString &text) { m_name = AfdText::nameField(text, kNameWidth); }
    void setOperation(int code) { m_operation = code; }

private:
    QString m_pis;
    QString m_name;
    int m_operation = 0;
};

} // namespace q9::records::afd
