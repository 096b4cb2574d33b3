#pragma once

#include "records/outputconfigstore.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace q9::records::ui {

// "Arquivos de Saída": the output configurations (KV17) and the devices that
// feed each (KV14). Reading, saving and the layout rule are OutputConfigStore's.
class TfrmArqSaida : public QDialog
{
    Q_OBJECT
public:
    TfrmArqSaida(OutputConfigStore &store, bool advancedMode, QWidget *parent = nullptr);

    void reload(int selectCode = 0);
    void selectConfig(int code);
    bool salvar();       // shows the store's result
    void novo();
    void exclui();

private:
    void fillFields();
    void changed();
    void chooseOutput();
    void chooseLayout();
    TConfigSaida fromControls() const;
    QList<int> checkedDevices() const;
    int selectedCode() const;

    OutputConfigStore &m_store;
    bool m_loading = false;
    TConfigSaida m_current;
    QTreeWidget *m_lvSaida = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_eDescricao = nullptr;
    QLineEdit *m_eLocal = nullptr;
    QLineEdit *m_eLayout = nullptr;
    QCheckBox *m_chkSecInc = nullptr;
    QCheckBox *m_chkExclusivo = nullptr;
    QListWidget *m_chklEquip = nullptr;
    QListWidget *m_chklFuncoes = nullptr;
    QListWidget *m_chklTipos = nullptr;
    QPushButton *m_btnSalvar = nullptr;
    QPushButton *m_btnExcluir = nullptr;
    QPushButton *m_btnVisualizar = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace q9::records::ui
