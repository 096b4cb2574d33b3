#pragma once

#include "devicesetup/assistenteformatacao.h"
#include "devicesetup/devicejob.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <array>
#include <functional>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace q9::devicesetup::ui {

// "Assistente para Formatação de Memória": sizes the device's memory sectors
// from the database (automatic) or from typed numbers (manual) and formats
// the device; in view mode it only shows the current format.
class TfrmWizFormat : public QDialog
{
    Q_OBJECT
public:
    TfrmWizFormat(const DeviceAccess &access, int deviceCode, bool somenteVer, bool modoAvancado,
                  QWidget *parent = nullptr);

    // Ok when a format was sent.
    static int executa(const DeviceAccess &access, int deviceCode, bool somenteVer, bool modoAvancado,
                       QWidget *parent);

    AssistenteFormatacao::Pagina pagina() const;
    QString statusText() const;
    QStringList formatoAtualListado() const;
    QStringList previaListada() const;
    QString capacidadeTexto() const;
    bool busy() const { return m_busy; }

    // The mode question; replaceable in tests (true = automatic, nullopt = cancelled).
    void setEscolhaModo(std::function<std::optional<bool>()> escolha) { m_escolhaModo = std::move(escolha); }
    // What opens after a format: the re-send window by default.
    void setAposFormatar(std::function<void(const device::TThreadData &)> f) { m_aposFormatar = std::move(f); }

    void avancar();
    void voltar();

Q_SIGNALS:
    void formatoRecebido(); // the current format arrived (or failed)
    void formatacaoTerminada();

protected:
    void reject() override;

private:
    QWidget *paginaTexto(const QStringList &linhas);
    QWidget *paginaNumeros(const QList<std::tuple<QString, int, int, int *>> &campos,
                           std::array<QSpinBox *, 5> *spins = nullptr);
    void vaiPara(AssistenteFormatacao::Pagina p);
    void recebeFormato();
    void escolheModo();
    void atualizaPrevia();
    void formatar();
    void setStatus(const QString &shown);
    void setBusy(bool busy);

    DeviceAccess m_access;
    const int m_code;
    const bool m_somenteVer;
    const bool m_modoAvancado;
    AssistenteFormatacao m_assistente;
    QStackedWidget *m_pages = nullptr;
    QListWidget *m_formatoAtual = nullptr;
    std::array<QPushButton *, 6> m_botoes{};
    std::array<QSpinBox *, 5> m_horarios{}; // periods, schedules, per schedule, scales, days
    QList<QPair<QSpinBox *, int *>> m_campos; // each number field and the count it edits
    QLabel *m_lbFuncoes = nullptr;
    QLabel *m_lbFuncoesPorUsuario = nullptr;
    QSpinBox *m_funcoesPorUsuario = nullptr;
    QLabel *m_capacidade = nullptr;
    QListWidget *m_previa = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_livre = nullptr;
    QPushButton *m_btnVoltar = nullptr;
    QPushButton *m_btnAvancar = nullptr;
    QPushButton *m_btnCancelar = nullptr;
    bool m_busy = false;
    std::function<std::optional<bool>()> m_escolhaModo;
    std::function<void(const device::TThreadData &)> m_aposFormatar;
};

} // namespace q9::devicesetup::ui
