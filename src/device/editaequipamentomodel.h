#pragma once

#include "device/comdetalhes.h"
#include "device/tthreaddata.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace q9::db {
class TdmMain;
}

namespace q9::device {

class DeviceRegistry;

// The rules of the device edit dialog: which communication types and fields
// a device offers, when "Salvar" is enabled and how the KV01/KV21 rows are
// rewritten. The window shows the state and forwards input.
class EditaEquipamentoModel
{
public:
    struct Contexto
    {
        bool showId = false;
        QStringList portasSeriais; // the device library's list
        QString ipLocal;           // shown for GPRS devices
    };

    // What each control shows for the chosen communication type.
    struct Campos
    {
        bool porta = false;
        bool portaHabilitada = true;
        QString rotuloPorta; // untranslated: "Porta", "Porta Modem"
        bool ip = false;
        bool ipHabilitado = true;
        bool portaTcp = false;
        bool fone = false;
        bool busca = false;
        bool numeros = false;
        bool velocidade = false;
        bool velocidadeHabilitada = false;
        bool modoHabilitado = true;
    };

    struct Resultado
    {
        bool ok = false;
        QString balao; // a conflict: stay in the dialog
    };

    static constexpr int kMaxDescricao = 30;

    EditaEquipamentoModel(db::TdmMain &dm, const TThreadData &record, Contexto contexto);

    // Ports in use; false (logged) on a database error.
    bool carrega();

    int code() const { return m_code; }
    QList<int> tiposOferecidos() const;
    bool listaTiposHabilitada() const { return tiposOferecidos().size() > 1; }
    bool catracaVisivel() const;
    bool catracaHabilitada() const;
    QList<int> modosOferecidos() const;
    Campos campos() const;
    QStringList portasDisponiveis() const;
    QList<int> numerosDisponiveis() const;

    // State, initialised from the record.
    QString descricao;
    int modo = 0;
    QString porta;
    QString ip;
    QString portaTcp;
    QString fone;
    QString mac;
    QString numero; // the number list's text
    int velocidade = 0;
    bool catraca = false;

    int tipoCom() const { return m_tipoCom; }
    // USB and Modem work offline only; GPRS shows this computer's address.
    void setTipoCom(int tipoCom);

    // "Salvar" enabled; `status` gets the text for the status bar (translated).
    bool podeSalvar(QString *status = nullptr) const;
    // Checks the conflicts, then rewrites the rows in one transaction,
    // clearing "confirmed". A database failure is logged and reported.
    Resultado salva();
    // After a successful save: a GPRS device waits for its next status, the
    // record and its channel are reloaded from the rows just written. A
    // reload that fails shows "Falha ao alterar o equipamento.".
    bool aplica(DeviceRegistry &registry) const;
    // The balloon a saved GPRS device shows (translated).
    static QString textoGprsAlterado();

private:
    db::TdmMain &m_dm;
    int m_code = 0;
    int m_modelo = 0;
    bool m_tarvik = false;
    int m_tipoOriginal = 0;
    QString m_portaOriginal;
    int m_numeroOriginal = 0;
    Contexto m_contexto;
    int m_tipoCom = 0;
    QStringList m_portasUsadas;
};

} // namespace q9::device
