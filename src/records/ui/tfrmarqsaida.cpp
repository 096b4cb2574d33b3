/*
 * A dialog for editing the output file configurations kept in an OutputConfigStore. The tree lists
 * every configuration. Selecting one loads it into m_current and the controls through fillFields,
 * and Save writes the controls back through fromControls and checkedDevices, then reloads.
 * m_loading is raised whenever the code itself fills the tree or the controls, so the change
 * signals this fires neither mark edits nor reload the fields. A Codigo of 0 in m_current means
 * nothing is selected: save, delete and view then do nothing and the controls are disabled. The
 * list of devices is filled once, in the constructor, while configurations are reloaded after each
 * new, save and delete.
 */
#include "records/ui/tfrmarqsaida.h"

#include "core/notifier.h"
#include "core/translate.h"
#include "db/ui/filedialog.h"
#include "records/outputfilewriter.h"
#include "records/ui/namedwidget.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace q9::records::ui {

using core::Translate;

namespace {

constexpr int kTypeItems = 8; // the bits of KV17_FL_TIPOS; item 8 is "Sem giro"

// Every list shares a context menu that checks or clears all of its items. Closing the menu
// without a choice changes nothing. Each change of check state emits itemChanged, so a bulk change
// marks the configuration as edited.
QListWidget *checkList(QWidget *parent, const QString &name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QListWidget::customContextMenuRequested, list, [list](const QPoint &pos) {
        QMenu menu(list);
        QAction *all = menu.addAction(Translate(QStringLiteral("Todos marcados")));
        QAction *none = menu.addAction(Translate(QStringLiteral("Nenhum marcado")));
        const QAction *chosen = menu.exec(list->viewport()->mapToGlobal(pos));
        if (chosen != all && chosen != none)
            return;
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(chosen == all ? Qt::Checked : Qt::Unchecked);
    });
    return list;
}

// The UserRole data is what the rest of the dialog reads back: the function number, the type index
// or the device code.
void addCheckItem(QListWidget *list, const QString &text, int data)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, data);
}

// The number is always two digits. Only functions 0, 1 and 2 name a key, and the key name is part
// of the translated text.
QString functionCaption(int f)
{
    const QString n = QStringLiteral("%1").arg(f, 2, 10, QLatin1Char('0'));
    switch (f) {
    case 0: return core::TranslateFill(QStringLiteral("Função %s (F1)"), {n});
    case 1: return core::TranslateFill(QStringLiteral("Função %s (F3)"), {n});
    case 2: return core::TranslateFill(QStringLiteral("Função %s (F4)"), {n});
    default: return core::TranslateFill(QStringLiteral("Função %s"), {n});
    }
}

} // namespace

TfrmArqSaida::TfrmArqSaida(OutputConfigStore &store, bool advancedMode, QWidget *parent)
    : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("frmArqSaida"));
    setWindowTitle(Translate(QStringLiteral("Arquivos de Saída")));
    auto *layout = new QVBoxLayout(this);

    m_lvSaida = new QTreeWidget(this);
    m_lvSaida->setObjectName(QStringLiteral("lvSaida"));
    m_lvSaida->setHeaderLabels({Translate(QStringLiteral("Descrição")), Translate(QStringLiteral("Local"))});
    m_lvSaida->setRootIsDecorated(false);
    layout->addWidget(m_lvSaida);

    auto *form = new QFormLayout;
    m_eDescricao = new QLineEdit(this);
    m_eDescricao->setObjectName(QStringLiteral("eDescricao"));
    // The length limit comes from the store, so the typed description always fits its column.
    m_eDescricao->setMaxLength(OutputConfigStore::kDescriptionLength);
    m_eLocal = new QLineEdit(this);
    m_eLocal->setObjectName(QStringLiteral("eLocal"));
    m_eLayout = new QLineEdit(this);
    m_eLayout->setObjectName(QStringLiteral("eLayout"));
    const auto withButton = [this](QLineEdit *edit, const QString &name) {
        auto *row = new QHBoxLayout;
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setText(QStringLiteral("..."));
        row->addWidget(edit);
        row->addWidget(button);
        return std::pair{row, button};
    };
    const auto [localRow, localButton] = withButton(m_eLocal, QStringLiteral("btnLocal"));
    const auto [layoutRow, layoutButton] = withButton(m_eLayout, QStringLiteral("btnLayout"));
    form->addRow(Translate(QStringLiteral("Descrição")), m_eDescricao);
    form->addRow(Translate(QStringLiteral("Local")), localRow);
    form->addRow(Translate(QStringLiteral("Layout")), layoutRow);
    m_chkSecInc = new QCheckBox(Translate(QStringLiteral("Usar Incremento de Segurança")), this);
    // fromControls starts from m_current and never reads this box, so the checkbox only reflects
    // the stored value.
    m_chkSecInc->hide(); // its stored value is kept as it is
    m_chkExclusivo = named<QCheckBox>(this, "chkExclusivo", Translate(QStringLiteral("Arquivo exclusivo de funções")));
    form->addRow(m_chkExclusivo);
    layout->addLayout(form);

    m_tabs = new QTabWidget(this);
    m_chklEquip = checkList(m_tabs, QStringLiteral("chklEquip"));
    m_chklFuncoes = checkList(m_tabs, QStringLiteral("chklFuncoes"));
    m_chklTipos = checkList(m_tabs, QStringLiteral("chklTipos"));
    for (int f = 0; f < 100; ++f)
        addCheckItem(m_chklFuncoes, functionCaption(f), f);
    // The first eight items stand for Tipos bits 0 to 7, in bit order, and the ninth stands for
    // NaoGirou.
    const QStringList types{
        Translate(QStringLiteral("Acesso Negado pela Empresa")), Translate(QStringLiteral("Acesso Negado pelo Horário")),
        Translate(QStringLiteral("Acesso Negado pelo Nível")), Translate(QStringLiteral("Acesso Negado pela Senha")),
        Translate(QStringLiteral("Acesso Liberado pelo Master")), Translate(QStringLiteral("Entrada")),
        Translate(QStringLiteral("Saída")), Translate(QStringLiteral("Funções")), Translate(QStringLiteral("Sem giro"))};
    for (int i = 0; i < types.size(); ++i)
        addCheckItem(m_chklTipos, types.at(i), i);
    m_tabs->addTab(m_chklEquip, Translate(QStringLiteral("Relógios")));
    m_tabs->addTab(m_chklFuncoes, Translate(QStringLiteral("Filtros")));
    // When the tab is not shown, the list still exists and is filled and read, so the stored types
    // survive a save made in simple mode.
    if (advancedMode)
        m_tabs->addTab(m_chklTipos, Translate(QStringLiteral("Filtros Avançados")));
    else
        m_chklTipos->hide();
    layout->addWidget(m_tabs);

    auto *buttons = new QHBoxLayout;
    auto *btnNovo = named<QPushButton>(this, "btnNovo", Translate(QStringLiteral("Novo")));
    m_btnSalvar = named<QPushButton>(this, "btnSalvar", Translate(QStringLiteral("Salvar")));
    m_btnExcluir = named<QPushButton>(this, "btnExcluir", Translate(QStringLiteral("Excluir")));
    m_btnVisualizar = named<QPushButton>(this, "btnVisualizar", Translate(QStringLiteral("Visualizar")));
    buttons->addWidget(btnNovo);
    buttons->addStretch();
    buttons->addWidget(m_btnSalvar);
    buttons->addWidget(m_btnExcluir);
    buttons->addWidget(m_btnVisualizar);
    layout->addLayout(buttons);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);

    // textEdited fires only for the user's typing. Writing back the cleaned text also fires
    // textChanged, which marks the configuration as changed.
    connect(m_eDescricao, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString clean = OutputConfigStore::CleanDescription(text);
        if (clean != text)
            m_eDescricao->setText(clean);
    });
    for (QLineEdit *edit : {m_eDescricao, m_eLocal, m_eLayout})
        connect(edit, &QLineEdit::textChanged, this, &TfrmArqSaida::changed);
    connect(m_chkExclusivo, &QCheckBox::toggled, this, &TfrmArqSaida::changed);
    for (QListWidget *list : {m_chklEquip, m_chklFuncoes, m_chklTipos})
        connect(list, &QListWidget::itemChanged, this, &TfrmArqSaida::changed);
    connect(localButton, &QToolButton::clicked, this, &TfrmArqSaida::chooseOutput);
    connect(layoutButton, &QToolButton::clicked, this, &TfrmArqSaida::chooseLayout);
    connect(m_lvSaida, &QTreeWidget::itemSelectionChanged, this, &TfrmArqSaida::fillFields);
    connect(btnNovo, &QPushButton::clicked, this, &TfrmArqSaida::novo);
    connect(m_btnSalvar, &QPushButton::clicked, this, &TfrmArqSaida::salvar);
    connect(m_btnExcluir, &QPushButton::clicked, this, &TfrmArqSaida::exclui);
    // Both the button and a double-click open the output file, but only for a selected
    // configuration whose file exists.
    const auto visualizar = [this] {
        const QString path = OutputFileWriter::canonicalPath(m_current.Local);
        if (m_current.Codigo != 0 && QFileInfo(path).isFile())
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    connect(m_btnVisualizar, &QPushButton::clicked, this, visualizar);
    connect(m_lvSaida, &QTreeWidget::itemDoubleClicked, this, visualizar);
    auto *del = new QShortcut(QKeySequence::Delete, m_lvSaida);
    // The Delete key follows the state of the Delete button, so it does nothing when no
    // configuration is shown.
    connect(del, &QShortcut::activated, this, [this] {
        if (m_btnExcluir->isEnabled())
            exclui();
    });

    // Only the devices that the store returns are listed. Codes of linked devices that are not
    // among them are lost on the next save.
    const db::ReadResult<QList<OutputConfigStore::Device>> devices = m_store.Devices();
    for (const OutputConfigStore::Device &d : devices.value)
        addCheckItem(m_chklEquip, d.description, d.code);
    reload();
}

// While the tree is cleared and refilled, m_loading keeps the selection signals from running
// fillFields on a half-built list. Selecting selectCode afterwards fires fillFields through the
// signal. The direct call after that also covers the case where nothing gets selected.
void TfrmArqSaida::reload(int selectCode)
{
    m_loading = true;
    m_lvSaida->clear();
    const db::ReadResult<QList<TConfigSaida>> configs = m_store.LoadAll();
    QTreeWidgetItem *toSelect = nullptr;
    for (const TConfigSaida &c : configs.value) {
        auto *item = new QTreeWidgetItem(m_lvSaida, {c.Descricao, c.Local});
        item->setData(0, Qt::UserRole, c.Codigo);
        // Configurations that the store flags as broken are shown in red in both columns, but they
        // can still be opened and edited.
        if (OutputConfigStore::IsBroken(c)) {
            item->setForeground(0, Qt::red);
            item->setForeground(1, Qt::red);
        }
        // If no configuration has selectCode, nothing is selected, and the fields are shown empty
        // and disabled.
        if (c.Codigo == selectCode)
            toSelect = item;
    }
    m_loading = false;
    if (toSelect)
        m_lvSaida->setCurrentItem(toSelect);
    fillFields();
}

void TfrmArqSaida::selectConfig(int code)
{
    // The whole list is checked; if codes repeat, the last match ends up selected.
    for (int i = 0; i < m_lvSaida->topLevelItemCount(); ++i) {
        if (m_lvSaida->topLevelItem(i)->data(0, Qt::UserRole).toInt() == code)
            m_lvSaida->setCurrentItem(m_lvSaida->topLevelItem(i));
    }
}

int TfrmArqSaida::selectedCode() const
{
    const QList<QTreeWidgetItem *> items = m_lvSaida->selectedItems();
    // Returns 0 when nothing is selected, which fillFields takes as no configuration.
    return items.isEmpty() ? 0 : items.first()->data(0, Qt::UserRole).toInt();
}

void TfrmArqSaida::fillFields()
{
    // Fills the controls from the selected configuration, or clears and disables them when there
    // is none. The store is read again here instead of reusing the tree's data.
    if (m_loading)
        return;
    const int code = selectedCode();
    const db::ReadResult<TConfigSaida> config = code ? m_store.Load(code) : db::ReadResult<TConfigSaida>::noRow();
    const db::ReadResult<QList<int>> linked = code ? m_store.LinkedDevices(code) : db::ReadResult<QList<int>>::noRow();
    const bool shown = config.found;
    // If the row is missing from the store, m_current becomes a default configuration with code 0,
    // and the dialog acts as if nothing were selected.
    m_current = shown ? config.value : TConfigSaida{};
    // The flag stays raised while the controls are set, so changed() ignores their signals and the
    // form does not look edited right after loading.
    m_loading = true;
    m_eDescricao->setText(m_current.Descricao);
    m_eLocal->setText(m_current.Local);
    m_eLayout->setText(m_current.Layout);
    m_chkSecInc->setChecked(m_current.SecInc);
    m_chkExclusivo->setChecked(m_current.FuncaoExclusive);
    for (int i = 0; i < m_chklTipos->count(); ++i) {
        // Items 0 to 7 show bits of Tipos and item 8 shows NaoGirou. For example, a Tipos of 0x21
        // checks Company (bit 0) and Entry (bit 5).
        const bool on = i < kTypeItems ? ((m_current.Tipos >> i) & 1) != 0 : m_current.NaoGirou;
        m_chklTipos->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    for (int f = 0; f < m_chklFuncoes->count(); ++f) {
        m_chklFuncoes->item(f)->setCheckState(OutputConfigStore::HasFunction(m_current.Funcoes, f) ? Qt::Checked
                                                                                                   : Qt::Unchecked);
    }
    for (int i = 0; i < m_chklEquip->count(); ++i) {
        QListWidgetItem *item = m_chklEquip->item(i);
        item->setCheckState(linked.value.contains(item->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    }
    m_loading = false;
    for (QWidget *w : std::initializer_list<QWidget *>{m_tabs, m_eDescricao, m_eLocal, m_eLayout, m_chkExclusivo})
        w->setEnabled(shown);
    m_btnSalvar->setEnabled(shown);
    m_btnExcluir->setEnabled(shown);
    m_btnVisualizar->setEnabled(shown && QFileInfo(OutputFileWriter::canonicalPath(m_current.Local)).isFile());
    // Clearing the status here means any status text must be set after a reload, not before.
    m_status->clear();
}

void TfrmArqSaida::changed()
{
    // Ignores changes made while the code fills the controls, and changes made when no
    // configuration is shown.
    if (m_loading || m_current.Codigo == 0)
        return;
    m_btnSalvar->setEnabled(true);
    m_status->setText(Translate(QStringLiteral("Existem alterações para salvar")));
}

TConfigSaida TfrmArqSaida::fromControls() const
{
    // Starting from m_current keeps the fields that the form does not edit, such as Codigo and
    // SecInc.
    TConfigSaida c = m_current;
    c.Descricao = m_eDescricao->text();
    c.Local = m_eLocal->text();
    c.Layout = m_eLayout->text();
    c.FuncaoExclusive = m_chkExclusivo->isChecked();
    QList<int> functions;
    for (int f = 0; f < m_chklFuncoes->count(); ++f) {
        if (m_chklFuncoes->item(f)->checkState() == Qt::Checked)
            functions << f;
    }
    c.Funcoes = OutputConfigStore::FuncoesText(functions);
    // Tipos is rebuilt from scratch, so any bits above the eight listed are dropped on save.
    c.Tipos = 0;
    for (int i = 0; i < kTypeItems; ++i) {
        if (m_chklTipos->item(i)->checkState() == Qt::Checked)
            c.Tipos |= 1 << i;
    }
    // This assumes that all nine type items exist, which the constructor ensures whatever the
    // mode.
    c.NaoGirou = m_chklTipos->item(kTypeItems)->checkState() == Qt::Checked;
    return c;
}

QList<int> TfrmArqSaida::checkedDevices() const
{
    QList<int> devices;
    for (int i = 0; i < m_chklEquip->count(); ++i) {
        if (m_chklEquip->item(i)->checkState() == Qt::Checked)
            devices << m_chklEquip->item(i)->data(Qt::UserRole).toInt();
    }
    return devices;
}

bool TfrmArqSaida::salvar()
{
    if (m_current.Codigo == 0)
        return false;
    // Disabling the button first blocks a second click while the store writes. The button is
    // enabled again only on failure, because a success reloads the form.
    m_btnSalvar->setEnabled(false);
    const OutputConfigStore::SaveResult saved = m_store.Save(fromControls(), checkedDevices());
    if (!saved) {
        m_btnSalvar->setEnabled(true);
        core::showMessage(saved.error, core::BoxKind::WarningOk);
        return false;
    }
    // The reload selects the same configuration again. The status text is set after it because
    // fillFields clears the status.
    reload(m_current.Codigo);
    m_status->setText(Translate(QStringLiteral("Alterações salvas automáticamente")));
    return true;
}

void TfrmArqSaida::novo()
{
    // Cancelling the dialog gives an empty path and creates nothing. On success, the new row is
    // selected through its returned key.
    const QString path = db::ui::FileDialog::getSaveFileName(this, db::FileDialogs::OutputFiles,
                                                             Translate(QStringLiteral("Selecionando arquivo de saída")));
    if (path.isEmpty())
        return;
    const db::ReadResult<qint64> key = m_store.New(path);
    if (!key) {
        core::showMessage(Translate(QStringLiteral("Falha ao salvar")), core::BoxKind::WarningOk);
        return;
    }
    reload(int(key.value));
}

void TfrmArqSaida::exclui()
{
    // The check of m_current comes first, so no confirmation is asked when nothing is selected.
    // The message tells the user that the output file itself stays on disk.
    if (m_current.Codigo == 0
        || core::fncMensagem(QStringLiteral("Deseja realmente excluir esta configuração?\rO arquivo continuará na pasta."),
                             core::BoxKind::WarningYesNoDefaultNo) != core::BoxButton::Yes) {
        return;
    }
    if (!m_store.Delete(m_current.Codigo)) {
        core::showMessage(Translate(QStringLiteral("Falha ao salvar")), core::BoxKind::WarningOk);
        return;
    }
    // With the deleted code gone, nothing is selected after the reload, so the controls are
    // cleared and disabled.
    reload();
}

void TfrmArqSaida::chooseOutput()
{
    const QString path = db::ui::FileDialog::getSaveFileName(this, db::FileDialogs::OutputFiles,
                                                             Translate(QStringLiteral("Selecionando Arquivo de Saída")));
    // Only the text is changed, and its textChanged signal marks the configuration as edited until
    // it is saved.
    if (!path.isEmpty())
        m_eLocal->setText(path);
}

void TfrmArqSaida::chooseLayout()
{
    QString path = db::ui::FileDialog::getOpenFileName(this, db::FileDialogs::Layouts,
                                                       Translate(QStringLiteral("Selecionando Layout de Saída")));
    if (path.isEmpty())
        return;
    // A file outside the layouts folder may be copied there if the user agrees. If the copy fails,
    // or the user declines, the file's original path is kept.
    if (!OutputConfigStore::InLayoutsFolder(path)
        && core::fncMensagem(QStringLiteral("Permite que o velmarQ9 copie o arquivo para o diretório padrão?\r"
                                            "(Esta operação pode evitar problemas)"),
                             core::BoxKind::InfoYesNo) == core::BoxButton::Yes) {
        const QString copy = OutputConfigStore::CopyToLayoutsFolder(path);
        // An empty result means the copy failed.
        if (copy.isEmpty())
            core::fncMensagem(QStringLiteral("Falha ao gravar arquivo"), core::BoxKind::WarningOk);
        else
            path = copy;
    }
    m_eLayout->setText(path);
}

} // namespace q9::records::ui
