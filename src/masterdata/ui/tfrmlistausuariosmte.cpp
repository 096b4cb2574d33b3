/*
 * Builds the employee-list window for one device: two stacked pages, first the group list and
 * then, once a group is opened, a table of that group's employees. UsuariosTableModel adapts
 * ListaUsuariosModel to the table view and resets itself whenever the model emits linhasMudaram,
 * so every edit (checkbox, context menu, "select all", receive) goes through ListaUsuariosModel
 * and comes back to the table as a full reset. The model's ocupadoMudou signal locks the buttons
 * and the table while a transfer runs, and reject refuses to close the window in that state.
 * executa creates the model, makes it a child of the window and lets the window delete itself on
 * close.
 */
#include "masterdata/ui/tfrmlistausuariosmte.h"

#include "core/notifier.h"
#include "core/paths.h"
#include "core/translate.h"
#include "masterdata/listausuariosmodel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace q9::masterdata::ui {

using core::Translate;

namespace {

// Labels are written as UTF-8 literals with accents, so they are converted to QString before
// Translate looks them up.
QString T(const char *text)
{
    return Translate(QString::fromUtf8(text));
}

// Background of rows whose employee is on the device's list (Listado).
const QColor kMoneyGreen(0xC0, 0xDC, 0xC0);

} // namespace

// The open group's rows as a table; checking a row goes through the model.
class UsuariosTableModel : public QAbstractTableModel
{
public:
    explicit UsuariosTableModel(ListaUsuariosModel &model, QObject *parent) : QAbstractTableModel(parent), m_model(model)
    {
        // Any change in the rows is answered with a full reset instead of per-cell dataChanged, so
        // the view rereads the row count and every cell; a reset also clears the view's current
        // selection.
        connect(&model, &ListaUsuariosModel::linhasMudaram, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat table: only the invisible root has rows, one per entry of usuarios().
        return parent.isValid() ? 0 : int(m_model.usuarios().size());
    }
    // Five columns, matching headerData and data: name, badge, PIS, fingerprint check and
    // operation.
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case 0: return T("Nome");
        case 1: return T("Matrícula");
        case 2: return T("PIS");
        case 3: return T("Verificar Digital");
        // Every section past 3 (in practice 4) is the operation column.
        default: return T("Operação");
        }
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const TUsuarioEquipamento &u = m_model.usuarios().at(index.row());
        // Column 0 carries the Listado checkbox, while the background and foreground roles apply
        // to the whole row: green for listed employees, grey placeholder-coloured text for the
        // others.
        if (role == Qt::CheckStateRole && index.column() == 0)
            return u.Listado ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::BackgroundRole && u.Listado)
            return kMoneyGreen;
        if (role == Qt::ForegroundRole && !u.Listado)
            return QApplication::palette().color(QPalette::Inactive, QPalette::PlaceholderText);
        // Other roles such as font, alignment and tooltip fall back to the view's defaults.
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return u.Nome;
        case 1: return u.Matricula;
        case 2: return u.Pis;
        case 3: return u.VerificaDigital ? T("Sim") : T("Não");
        default:
            // Any value that is neither inclusion nor alteration is shown as "Exclusão".
            return u.Operacao == kernel::OperacaoInclusao    ? T("Adição")
                   : u.Operacao == kernel::OperacaoAlteracao ? T("Edição")
                                                             : T("Exclusão");
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // Only column 0 is checkable; the base flags already make cells enabled and selectable.
        return index.column() == 0 ? f | Qt::ItemIsUserCheckable : f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != 0)
            return false;
        // Emits no dataChanged itself; the cell is redrawn only when ListaUsuariosModel emits
        // linhasMudaram and the table resets.
        m_model.defineListado({index.row()}, value.toInt() == Qt::Checked);
        return true;
    }

private:
    ListaUsuariosModel &m_model;
};

// Page 0 of m_pages is the group list and page 1 is the table; the groups are filled and the group
// page is shown before any signal is connected.
TfrmListaUsuariosMTE::TfrmListaUsuariosMTE(ListaUsuariosModel &model, QWidget *parent)
    : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("TfrmListaUsuariosMTE"));
    setWindowTitle(m_model.titulo());
    resize(760, 480);
    auto *layout = new QVBoxLayout(this);

    auto *nav = new QHBoxLayout;
    // ◀ goes back to the groups and ▶ opens the current group, like a double click.
    m_btnVoltar = new QPushButton(QStringLiteral("◀"), this);
    m_btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
    m_btnAbrir = new QPushButton(QStringLiteral("▶"), this);
    m_btnAbrir->setObjectName(QStringLiteral("btnAbrir"));
    nav->addWidget(m_btnVoltar);
    nav->addWidget(m_btnAbrir);
    nav->addStretch();
    layout->addLayout(nav);

    m_pages = new QStackedWidget(this);
    m_groups = new QListWidget(m_pages);
    m_groups->setObjectName(QStringLiteral("lvGrupos"));
    m_view = new QTableView(m_pages);
    m_view->setObjectName(QStringLiteral("lvUsuarios"));
    m_table = new UsuariosTableModel(m_model, this);
    m_view->setModel(m_table);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // ExtendedSelection lets one context-menu choice apply to several rows at once.
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->verticalHeader()->hide();
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pages->addWidget(m_groups);
    m_pages->addWidget(m_view);
    layout->addWidget(m_pages);

    auto *buttons = new QHBoxLayout;
    m_btnTodos = new QPushButton(T("Selecionar Todos"), this);
    m_btnTodos->setObjectName(QStringLiteral("btnSelecionarTodos"));
    m_btnEnviar = new QPushButton(T("Enviar"), this);
    m_btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
    m_btnReceber = new QPushButton(T("Receber"), this);
    m_btnReceber->setObjectName(QStringLiteral("btnReceber"));
    buttons->addWidget(m_btnTodos);
    buttons->addStretch();
    buttons->addWidget(m_btnEnviar);
    buttons->addWidget(m_btnReceber);
    layout->addLayout(buttons);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);

    // Each item keeps its group code in Qt::UserRole, which abreSelecionado reads back and passes
    // to the model.
    for (const GrupoUsuarios &g : m_model.grupos()) {
        auto *item = new QListWidgetItem(g.nome, m_groups);
        item->setData(Qt::UserRole, g.code);
    }
    mostraGrupos();

    connect(m_groups, &QListWidget::itemDoubleClicked, this, &TfrmListaUsuariosMTE::abreSelecionado);
    connect(m_btnAbrir, &QPushButton::clicked, this, &TfrmListaUsuariosMTE::abreSelecionado);
    connect(m_btnVoltar, &QPushButton::clicked, this, &TfrmListaUsuariosMTE::mostraGrupos);
    // These buttons call model slots directly; the window itself only reflects the results through
    // signals.
    connect(m_btnTodos, &QPushButton::clicked, &m_model, &ListaUsuariosModel::selecionaTodos);
    connect(m_btnEnviar, &QPushButton::clicked, &m_model, &ListaUsuariosModel::envia);
    connect(m_btnReceber, &QPushButton::clicked, &m_model, &ListaUsuariosModel::recebe);
    connect(m_view, &QTableView::customContextMenuRequested, this, &TfrmListaUsuariosMTE::menuContexto);
    connect(&m_model, &ListaUsuariosModel::status, m_status, &QLabel::setText);
    // While busy, all five buttons and the table are disabled. When busy ends, all five are
    // enabled again, whatever mostraGrupos set before.
    connect(&m_model, &ListaUsuariosModel::ocupadoMudou, this, [this](bool ocupado) {
        for (QPushButton *b : {m_btnVoltar, m_btnAbrir, m_btnEnviar, m_btnReceber, m_btnTodos})
            b->setEnabled(!ocupado);
        m_view->setEnabled(!ocupado);
    });
    // Each shortcut is a child of the dialog, so it lives as long as the window.
    auto key = [this](const QKeySequence &seq, auto fn) {
        connect(new QShortcut(seq, this), &QShortcut::activated, this, fn);
    };
    // The keys call click(), which does nothing on a disabled button, so F7 and F8 follow the busy
    // lock.
    key(QKeySequence(Qt::Key_F7), [this] { m_btnEnviar->click(); });
    key(QKeySequence(Qt::Key_F8), [this] { m_btnReceber->click(); });
    // Selects the first row whose name contains the text (any case) or whose badge contains it
    // (exact case); for example "sil" finds "Silva". A cancelled or empty input, or no match,
    // leaves the selection as it was.
    key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        const std::optional<QString> text = core::Notifier::instance().input(
            QStringLiteral("Busca de item"), QStringLiteral("Digite abaixo o texto de busca"), {});
        if (!text || text->isEmpty())
            return;
        const QList<TUsuarioEquipamento> &rows = m_model.usuarios();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].Nome.contains(*text, Qt::CaseInsensitive) || rows[i].Matricula.contains(*text)) {
                m_view->selectRow(i);
                return;
            }
        }
    });
}

void TfrmListaUsuariosMTE::mostraGrupos()
{
    m_model.fechaGrupo();
    m_pages->setCurrentWidget(m_groups);
    m_btnEnviar->setEnabled(false);
    m_btnTodos->setEnabled(false);
    m_status->setText(T("Clique duplo em um grupo para exibir seus funcionários"));
}

// Does nothing when no group is current or while the model is busy; the table page is shown before
// abreGrupo so the rows appear in it as they load.
void TfrmListaUsuariosMTE::abreSelecionado()
{
    const QListWidgetItem *item = m_groups->currentItem();
    if (!item || m_model.ocupado())
        return;
    m_pages->setCurrentWidget(m_view);
    m_model.abreGrupo(item->data(Qt::UserRole).toInt());
}

QList<int> TfrmListaUsuariosMTE::linhasSelecionadas() const
{
    QList<int> rows;
    // selectedRows returns one index per fully selected row, in selection order, not sorted.
    for (const QModelIndex &i : m_view->selectionModel()->selectedRows())
        rows.append(i.row());
    return rows;
}

// No menu opens without a selection. rows is captured by value, so every action applies to the
// rows that were selected when the menu opened.
void TfrmListaUsuariosMTE::menuContexto(const QPoint &pos)
{
    const QList<int> rows = linhasSelecionadas();
    if (rows.isEmpty())
        return;
    QMenu menu(this);
    QMenu *listado = menu.addMenu(T("Listado"));
    listado->addAction(T("Sim"), this, [this, rows] { m_model.defineListado(rows, true); });
    listado->addAction(T("Não"), this, [this, rows] { m_model.defineListado(rows, false); });
    QMenu *digital = menu.addMenu(T("Verificação de Digital"));
    digital->addAction(T("Sim"), this, [this, rows] { m_model.defineVerificaDigital(rows, true); });
    digital->addAction(T("Não"), this, [this, rows] { m_model.defineVerificaDigital(rows, false); });
    QMenu *operacao = menu.addMenu(T("Operação"));
    operacao->addAction(T("Inclusão"), this, [this, rows] { m_model.defineOperacao(rows, kernel::OperacaoInclusao); });
    operacao->addAction(T("Edição"), this, [this, rows] { m_model.defineOperacao(rows, kernel::OperacaoAlteracao); });
    operacao->addAction(T("Exclusão"), this, [this, rows] { m_model.defineOperacao(rows, kernel::OperacaoExclusao); });
    QAction *refs = menu.addAction(T("Referências Auxiliares"), this, [this, rows] {
        core::showMessage(m_model.textoReferencias(rows.first()), core::BoxKind::InfoOk);
    });
    // Auxiliary references are shown for one employee only: the action is enabled only when
    // exactly one row is selected, and it uses rows.first().
    refs->setEnabled(rows.size() == 1);
    menu.exec(m_view->viewport()->mapToGlobal(pos));
}

// Covers Esc and the title-bar close button; both are ignored while the model is busy.
void TfrmListaUsuariosMTE::reject()
{
    if (!m_model.ocupado())
        QDialog::reject();
}

TfrmListaUsuariosMTE *TfrmListaUsuariosMTE::executa(device::DeviceRegistry &registry, kernel::TKernel &kernel,
                                                    operations::OperationPool &pool, db::TdmMain &dm,
                                                    operations::TransferWindowControl *window, int code,
                                                    QWidget *parent)
{
    // The list of left-out users goes to the user data directory, not beside the program.
    const QString invalid = QDir(core::Paths::userDataDir()).filePath(QStringLiteral("Usuários inválidos.txt"));
    // The file that lists left-out users is passed to the model as a full path.
    auto *model = new ListaUsuariosModel(registry, kernel, pool, dm, code, invalid);
    model->setTransferWindow(window);
    // Opens a file with the desktop's default application for its type.
    model->setAbreArquivo([](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    auto *form = new TfrmListaUsuariosMTE(*model, parent);
    // Making the model a child of the form ties its lifetime to the form, which WA_DeleteOnClose
    // deletes on close.
    model->setParent(form);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // show() is non-modal, so executa returns while the window stays open.
    form->show();
    return form;
}

} // namespace q9::masterdata::ui
