#pragma once

#include "kernel/records.h"

#include <QList>
#include <QString>

namespace q9::records {

// A punch on its way to the database and the output files: the device's
// record plus what the receiver knows about the device.
struct TMarcacao
{
    static constexpr int kMatriculaLength = 20;

    kernel::SRegistro Registro;
    int NumeroEquipamento = 0;  // KV01_NR_NUM
    bool Catraca = false;       // the device is a turnstile
    bool SaidaRota = false;     // online visitor route exit; clear for collected punches
    bool Substituto = false;    // Substituicao replaces the registration
    QString Substituicao;       // replacement registration, 20 characters

    // The registration that is stored and written: the replacement when one
    // applies, else the device's, left-padded with "0" to 20 characters.
    QString MatriculaGravada() const;
    // Sets the replacement from a KV02_ST_MATRICULA_DESCRIPTO value; a value
    // of blanks and zeros only means none.
    void DefineSubstituto(const QString &descripto);

    bool operator==(const TMarcacao &) const = default;
};

// Left-pads with fill to width; a longer text keeps its last width characters.
QString PadLeft(const QString &text, int width, QChar fill);

// The holder of one punch; lists of holders pass between the collection, the
// online processing and the persistence.
class TRegClass
{
public:
    TRegClass() = default;
    explicit TRegClass(const TMarcacao &marcacao) : Marcacao(marcacao) {}

    TMarcacao Marcacao;
};

using TRegList = QList<TRegClass>;

} // namespace q9::records
