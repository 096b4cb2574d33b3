#pragma once

#include <QString>

namespace q9::device {

// Display names and status images of the device models.

// The model's name; a Tarvik takes "Tarvik " and the name's characters 5 to 7.
QString fncNomeModelo(int modelo, bool tarvik);

// Base image of a confirmed device (before the state offsets).
int ImagemBase(int modelo, bool tarvik, int biometria, bool catraca);

// What fncImagemStatus needs to know of a device.
struct EstadoImagem
{
    int modelo = 0;
    bool tarvik = false;
    int biometria = -1;
    bool catraca = false;
    bool confirmado = false;
    bool conectado = false;
    int modo = 0;
    bool vivo = false;
};

// Index into the device list's image list.
int fncImagemStatus(const EstadoImagem &e);

// Priorities of the "Prioridade" menu, 0-6.
QString NomePrioridade(int prioridade);
// Communication types and work modes as shown.
QString NomeTipoComunicacao(int tipo);
QString NomeModoTrabalho(int modo);

} // namespace q9::device
