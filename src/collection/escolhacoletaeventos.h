#pragma once

#include "collection/eventcollection.h"

#include <QDate>
#include <QString>
#include <QTime>

namespace q9::collection {

// What the event-collection dialog's controls mean: the parameters of a
// manual event collection, and whether they name a file at all.
struct EscolhaColetaEventos
{
    QString arquivo;
    bool nomeDinamico = true;
    bool naoSobrescreve = true;   // keep the path stored for the device
    bool filtra = true;
    QDate data;
    QTime hora;

    // A blank path is accepted only when the name is generated.
    bool arquivoInformado() const
    {
        return nomeDinamico || !QString(arquivo).remove(QLatin1Char(' ')).isEmpty();
    }

    TColetaEventosParams parametros() const
    {
        TColetaEventosParams p;
        p.Arquivo = arquivo;
        p.NomeDinamico = nomeDinamico;
        p.FiltraData = filtra;
        // The filter has minute resolution, as the time control shows.
        p.Inicio = QDateTime(data, QTime(hora.hour(), hora.minute()));
        p.SobrescreveCaminho = !naoSobrescreve;
        return p;
    }
};

} // namespace q9::collection
