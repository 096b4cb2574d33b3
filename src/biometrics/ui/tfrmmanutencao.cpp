/*
 * Builds the fingerprint maintenance window: a first tab with the group list beside the database
 * templates, and a second tab with the device's fingerprint users, all driven by a
 * FingerprintMaintenance model. Buttons turn the selected rows into sorted row-index lists and
 * pass them to the model. The model answers through signals that refill the tables, report status
 * and progress, and switch the busy state. While the model is busy, ocupado disables everything
 * except Cancelar, and reject refuses to close. executa reuses an open window instead of opening a
 * second one, and parents the model to the form so both are freed together.
 */
#include "biometrics/ui/tfrmmanutencao.h"

#include "biometrics/biometrictexts.h"
#include "biometrics/fingerprintmaintenance.h"
#include "biometrics/templatefiles.h"
#include "core/notifier.h"
#include "core/translate.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace q9::biometrics::ui {

using core::Translate;

namespace {

const QString kDicaGrupos = QStringLiteral(
    "Clique em um grupo para visualizar os funcionários\rVocê pode enviar e receber digitais do equipamento");
// Status-bar selection text. mostraSelecao fills it with the selected-row count, then the row
// count of the visible list, for example 3 of 10 rows selected.
const QString kSelecao = QStringLiteral("%d/%d");

// Shorthand for translating a literal. The captions in this file carry accented characters, so
// they are decoded as UTF-8 before Translate.
QString T(const char *text)
{
    return Translate(QString::fromUtf8(text));
}

// Creates a read-only table where whole rows are selected and several rows can be picked at once,
// which linhasSelecionadas relies on. The column count follows the header labels.
QTableWidget *novaLista(const QString &name, const QStringList &columns, QWidget *parent)
{
    auto *list = new QTableWidget(parent);
    list->setObjectName(name);
    list->setColumnCount(int(columns.size()));
    list->setHorizontalHeaderLabels(columns);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->hide();
    return list;
}

// Writes one row, with a new item per cell. Both callers set the row count first, so every row
// index is in range.
void preenche(QTableWidget *list, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c)
        list->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

// Column text for the Master flag, translated.
QString tipo(bool master)
{
    return Translate(master ? texts::kMaster : texts::kNormal);
}

// The one window open, so the menu brings it back instead of opening another.
QPointer<TfrmManutencao> g_aberta;

} // namespace

// Builds the widgets and fills the group list once from the model. It then wires buttons to model
// calls and model signals back to the tables. The two final calls put the buttons and the
// selection label in their idle state before any model signal arrives.
TfrmManutencao::TfrmManutencao(FingerprintMaintenance &model, bool importExport, QWidget *parent)
    : QDialog(parent), m_model(model), m_importExport(importExport)
{
    setObjectName(QStringLiteral("TfrmManutencao"));
    setWindowTitle(m_model.titulo());
    resize(820, 520);
    auto *layout = new QVBoxLayout(this);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pgctrl"));
    // The splitter puts the group list and the database table side by side on the first tab, so
    // tab index 0 is the database view that naAbaBanco tests.
    auto *splitter = new QSplitter(m_tabs);
    m_grupos = new QListWidget(splitter);
    m_grupos->setObjectName(QStringLiteral("lvGrupos"));
    m_grupos->setToolTip(Translate(kDicaGrupos));
    m_grupos->setContextMenuPolicy(Qt::CustomContextMenu);
    const QStringList colunas{T("Matrícula"), T("Nome"), T("Dedo"), T("Tipo")};
    m_banco = novaLista(QStringLiteral("lvBanco"), colunas + QStringList{T("Atualizado em")}, splitter);
    // Only the table grows when the window widens; the group list keeps its width.
    splitter->setStretchFactor(1, 1);
    m_tabs->addTab(splitter, T("Banco de Dados"));
    m_equipamento = novaLista(QStringLiteral("lvEquipamento"), colunas, m_tabs);
    m_tabs->addTab(m_equipamento, m_model.tituloEquipamento());
    layout->addWidget(m_tabs);

    // Drawn over the row of the template being sent, shown only meanwhile.
    m_pgbrTemplate = new QProgressBar(m_banco->viewport());
    m_pgbrTemplate->setObjectName(QStringLiteral("pgbrTemplate"));
    m_pgbrTemplate->setTextVisible(false);
    m_pgbrTemplate->hide();

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *name, const char *caption) {
        auto *b = new QPushButton(T(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    m_btnEnviar = button("btnEnviar", "Enviar Usuários");
    m_btnReceber = button("btnReceber", "Receber Usuários");
    m_btnApagar = button("btnApagar", "Apagar");
    m_btnBackup = button("btnBackup", "Backup");
    m_btnLocalizar = button("btnLocalizar", "Localizar");
    m_btnAtualizar = button("btnAtualizar", "Atualizar");
    buttons->addStretch();
    m_btnCancelar = button("btnCancelar", "Cancelar");
    // Backup is shown only when the model allows it. ocupado still toggles its enabled state while
    // it is hidden.
    m_btnBackup->setVisible(m_model.backupVisivel());
    layout->addLayout(buttons);

    auto *bar = new QStatusBar(this);
    m_selecao = new QLabel(bar);
    m_selecao->setObjectName(QStringLiteral("lbSelecao"));
    m_status = new QLabel(bar);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    m_pgbrLongCmd = new QProgressBar(bar);
    m_pgbrLongCmd->setObjectName(QStringLiteral("pgbrLongCmd"));
    bar->addWidget(m_selecao);
    bar->addWidget(m_status, 1);
    bar->addPermanentWidget(m_pgbrLongCmd);
    layout->addWidget(bar);

    // Each group item keeps its numeric code in UserRole. A click or Atualizar reads the code back
    // to load that group.
    for (const auto &[code, name] : m_model.grupos()) {
        auto *item = new QListWidgetItem(name, m_grupos);
        item->setData(Qt::UserRole, code);
    }

    connect(m_grupos, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { m_model.carregaGrupo(item->data(Qt::UserRole).toInt()); });
    connect(m_grupos, &QListWidget::customContextMenuRequested, this, &TfrmManutencao::menuGrupos);
    // The device list is read from the device only on the first visit to its tab; later visits
    // reuse the rows until Atualizar. The busy state is reapplied here because Enviar and Receber
    // depend on which tab is showing.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (!naAbaBanco() && !m_equipamentoLido) {
            m_equipamentoLido = true;
            m_model.carregaEquipamento();
        }
        ocupado(m_model.ocupado());
        mostraSelecao();
    });
    for (QTableWidget *list : {m_banco, m_equipamento})
        connect(list, &QTableWidget::itemSelectionChanged, this, &TfrmManutencao::mostraSelecao);
    connect(m_btnEnviar, &QPushButton::clicked, this, [this] {
        const QListWidgetItem *grupo = m_grupos->currentItem();
        m_model.envia(linhasSelecionadas(m_banco), grupo && grupo->isSelected());
    });
    connect(&m_model, &FingerprintMaintenance::todosSelecionados, m_banco, &QTableWidget::selectAll);
    connect(m_btnReceber, &QPushButton::clicked, this, [this] { m_model.recebe(linhasSelecionadas(m_equipamento)); });
    connect(m_btnApagar, &QPushButton::clicked, this, [this] {
        if (naAbaBanco())
            m_model.apagaBanco(linhasSelecionadas(m_banco));
        else
            m_model.apagaEquipamento(linhasSelecionadas(m_equipamento));
    });
    connect(m_btnBackup, &QPushButton::clicked, this, [this] {
        // The backup fills the device list itself: no listing first.
        m_equipamentoLido = true;
        m_tabs->setCurrentWidget(m_equipamento);
        m_model.backup();
    });
    connect(m_btnLocalizar, &QPushButton::clicked, this, &TfrmManutencao::localiza);
    connect(m_btnAtualizar, &QPushButton::clicked, this, &TfrmManutencao::atualiza);
    // Goes straight to the model; while busy, this is the only button left enabled.
    connect(m_btnCancelar, &QPushButton::clicked, &m_model, &FingerprintMaintenance::cancela);

    connect(&m_model, &FingerprintMaintenance::status, m_status, &QLabel::setText);
    connect(&m_model, &FingerprintMaintenance::bancoMudou, this, &TfrmManutencao::mostraBanco);
    connect(&m_model, &FingerprintMaintenance::equipamentoMudou, this, &TfrmManutencao::mostraEquipamento);
    connect(&m_model, &FingerprintMaintenance::tituloEquipamentoMudou, this,
            [this](const QString &shown) { m_tabs->setTabText(m_tabs->indexOf(m_equipamento), shown); });
    connect(&m_model, &FingerprintMaintenance::ocupadoMudou, this, &TfrmManutencao::ocupado);
    // The status-bar bar tracks the whole long command, as done out of total.
    connect(&m_model, &FingerprintMaintenance::progresso, this, [this](int done, int total) {
        m_pgbrLongCmd->setRange(0, total);
        m_pgbrLongCmd->setValue(done);
    });
    // Scrolls the database table to the row being sent, then stores it so posicionaBarra can lay
    // the template bar over that row and keep it there as the list scrolls.
    connect(&m_model, &FingerprintMaintenance::itemAtual, this, [this](int row) {
        if (QTableWidgetItem *item = m_banco->item(row, 0))
            m_banco->scrollToItem(item);
        m_linhaEnviada = row;
        posicionaBarra();
    });
    connect(m_banco->verticalScrollBar(), &QScrollBar::valueChanged, this, &TfrmManutencao::posicionaBarra);
    // Byte progress of the single template being sent fills the bar drawn over its row.
    connect(&m_model, &FingerprintMaintenance::bytes, this, [this](int done, int total) {
        m_pgbrTemplate->setRange(0, total);
        m_pgbrTemplate->setValue(done);
    });
    // Starts idle: Cancelar is disabled and, on the database tab, Enviar is enabled and Receber is
    // not.
    ocupado(false);
    mostraSelecao();
}

bool TfrmManutencao::naAbaBanco() const
{
    return m_tabs->currentIndex() == 0;
}

QTableWidget *TfrmManutencao::listaAtual() const
{
    return naAbaBanco() ? m_banco : m_equipamento;
}

// Collects one index per fully selected row and sorts them ascending, because selectedRows does
// not return rows in row order. For example, rows picked as 5, 1, 3 give [1, 3, 5].
QList<int> TfrmManutencao::linhasSelecionadas(QTableWidget *list) const
{
    QList<int> rows;
    for (const QModelIndex &i : list->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Rebuilds the database table from the model's current list. Resizing to the list size drops stale
// rows. Each row then gets matrícula, name, finger letter, type, and the last edit in the locale's
// short format.
void TfrmManutencao::mostraBanco()
{
    const QList<StoredTemplate> &rows = m_model.banco();
    m_banco->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const StoredTemplate &t = rows.at(r);
        preenche(m_banco, r,
                 {t.Matricula, t.Nome, texts::letraDedo(t.Dedo), tipo(t.Master),
                  QLocale().toString(t.LastEdit, QLocale::ShortFormat)});
    }
    mostraSelecao();
}

// Same rebuild for the device table, without the last-edit column.
void TfrmManutencao::mostraEquipamento()
{
    const QList<DeviceFingerprint> &rows = m_model.equipamento();
    m_equipamento->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const DeviceFingerprint &f = rows.at(r);
        preenche(m_equipamento, r, {f.user.Matricula, f.Nome, texts::letraDedo(f.user.Dedo), tipo(f.user.Master)});
    }
    mostraSelecao();
}

// Counts on whichever table is visible, so the text follows tab changes and selection changes in
// either table.
void TfrmManutencao::mostraSelecao()
{
    const QTableWidget *list = listaAtual();
    m_selecao->setText(core::FillText(kSelecao, {QString::number(list->selectionModel()->selectedRows().size()),
                                                 QString::number(list->rowCount())}));
}

// With no row being sent (m_linhaEnviada is -1), or a row past the end, the index is invalid and
// the bar hides. Otherwise the bar spans the union of the first and last cells' rectangles, so it
// covers the whole row. It is recomputed on scroll because visualRect moves with the scroll
// position, and raise keeps it above the cells.
void TfrmManutencao::posicionaBarra()
{
    const QModelIndex first = m_banco->model()->index(m_linhaEnviada, 0);
    const QModelIndex last = m_banco->model()->index(m_linhaEnviada, m_banco->columnCount() - 1);
    if (!first.isValid()) {
        m_pgbrTemplate->hide();
        return;
    }
    m_pgbrTemplate->setGeometry(m_banco->visualRect(first).united(m_banco->visualRect(last)));
    m_pgbrTemplate->show();
    m_pgbrTemplate->raise();
}

// Leaving the busy state also forgets the row being sent and hides its bar. Tabs and groups are
// locked while busy, so the visible list and the loaded group cannot change under a transfer.
// Enviar works only on the database tab and Receber only on the device tab.
void TfrmManutencao::ocupado(bool on)
{
    if (!on) {
        m_linhaEnviada = -1;
        m_pgbrTemplate->hide();
    }
    m_tabs->tabBar()->setEnabled(!on);
    m_grupos->setEnabled(!on);
    m_btnEnviar->setEnabled(!on && naAbaBanco());
    m_btnReceber->setEnabled(!on && !naAbaBanco());
    for (QPushButton *b : {m_btnApagar, m_btnBackup, m_btnLocalizar, m_btnAtualizar})
        b->setEnabled(!on);
    m_btnCancelar->setEnabled(on);
}

// On the device tab, reloads from the device. On the database tab, reloads the current group, and
// does nothing when no group is current.
void TfrmManutencao::atualiza()
{
    if (!naAbaBanco()) {
        m_model.carregaEquipamento();
    } else if (const QListWidgetItem *item = m_grupos->currentItem()) {
        m_model.carregaGrupo(item->data(Qt::UserRole).toInt());
    }
}

// Searches the visible list, case-insensitively, in the first two columns (matrícula and name). It
// starts after the current row and wraps around; for example, with 10 rows and current row 7, it
// tries rows 8, 9, 0 … 7. The first hit is selected and scrolled into view. A cancelled or empty
// prompt does nothing.
void TfrmManutencao::localiza()
{
    const std::optional<QString> text = core::Notifier::instance().input(
        QStringLiteral("Busca de item"), QStringLiteral("Digite abaixo o texto de busca"), {});
    if (!text || text->isEmpty())
        return;
    QTableWidget *list = listaAtual();
    // With no current row, currentRow is -1, so the search starts at row 0.
    const int from = list->currentRow() + 1;
    // An empty list skips the loop, so the modulo never divides by zero.
    for (int n = 0; n < list->rowCount(); ++n) {
        const int r = (from + n) % list->rowCount();
        for (int c = 0; c < 2; ++c) {
            if (list->item(r, c) && list->item(r, c)->text().contains(*text, Qt::CaseInsensitive)) {
                list->selectRow(r);
                list->scrollToItem(list->item(r, c));
                return;
            }
        }
    }
}

// Offered only when import/export was enabled and the model is idle. Import asks for a folder.
// Export asks for a file name filtered by the template extension and exports the database table's
// current row. Exportar is greyed out when no row is current.
void TfrmManutencao::menuGrupos(const QPoint &pos)
{
    if (!m_importExport || m_model.ocupado())
        return;
    QMenu menu(this);
    menu.addAction(T("Importar Digital"), this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, T("Importação de template velmar"));
        if (!folder.isEmpty())
            m_model.importa(folder);
    });
    QAction *exportar = menu.addAction(T("Exportar Digital"), this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, T("Exportação de template velmar"), {},
                                                          QLatin1Char('*') + kExtensaoTemplate);
        if (!path.isEmpty())
            m_model.exporta(m_banco->currentRow(), path);
    });
    exportar->setEnabled(m_banco->currentRow() >= 0);
    menu.exec(m_grupos->viewport()->mapToGlobal(pos));
}

// Closing is ignored while the model is busy, so a transfer cannot be left by closing the window;
// Cancelar has to end it first.
void TfrmManutencao::reject()
{
    if (!m_model.ocupado())
        QDialog::reject();
}

// If a window is still open, it is brought forward and returned. g_aberta is a QPointer, so it
// clears itself once the self-deleting form is destroyed. Otherwise the model is created and
// parented to the form so both go together. The form is shown application-modal, and only then
// does abre start the model's work, so its first signals find the widgets connected.
TfrmManutencao *TfrmManutencao::executa(operations::DeviceAccess access, int code, const core::Clock &clock,
                                        RetryFiles files, ScheduleSink scheduler,
                                        operations::TProgressManager *progress,
                                        bool importExport, QWidget *parent)
{
    if (g_aberta) {
        g_aberta->raise();
        g_aberta->activateWindow();
        return g_aberta;
    }
    auto *model = new FingerprintMaintenance(access, code, clock, std::move(files), std::move(scheduler));
    model->setProgressManager(progress);
    auto *form = new TfrmManutencao(*model, importExport, parent);
    model->setParent(form);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::ApplicationModal);
    g_aberta = form;
    form->show();
    model->abre();
    return form;
}

} // namespace q9::biometrics::ui
