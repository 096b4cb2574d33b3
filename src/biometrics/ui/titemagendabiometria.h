#pragma once

#include <QMetaType>
#include <QTime>

namespace q9::biometrics::ui {

// What a node of the "Envios de biometria agendadas" tree stands for: a
// device, or one of its schedule rows. Rows are changed and deleted by their
// key, never looked up again by their time.
struct TItemAgendaBiometria
{
    enum Kind { Equipamento, Agendamento };

    Kind kind = Equipamento;
    QTime time;
    int deviceCode = 0;
    int rowKey = 0;         // KV39_AT_COD of a schedule node
};

} // namespace q9::biometrics::ui

Q_DECLARE_METATYPE(q9::biometrics::ui::TItemAgendaBiometria)
