// TranslateForm on a small window holding one of each kind of text.
#include "core/translate.h"
#include "i18n/tvq9idioma.h"
#include "i18n/ui/translateform.h"
#include "i18ntestdata.h"
#include "support/testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>

using q9::i18n::ui::TranslateForm;

namespace {

// The window: every text that TranslateForm must reach, by a name to check it.
struct Window
{
    // Every widget is parented to the dialog, directly or through a menu, group or layout, so it
    // dies with the dialog member. The saveAs action is reached three ways: the file menu, the
    // popup and the tool button's default action.
    Window()
    {
        dialog.setWindowTitle(QStringLiteral("Configuração de Banco de Dados"));
        auto *layout = new QVBoxLayout(&dialog);
        bar = new QMenuBar(&dialog);
        fileMenu = bar->addMenu(QStringLiteral("&Arquivo"));
        saveAs = fileMenu->addAction(QStringLiteral("Salvar Como..."));
        subMenu = fileMenu->addMenu(QStringLiteral("Exportar"));
        subAction = subMenu->addAction(QStringLiteral("Layout"));
        subAction->setToolTip(QStringLiteral("Exporta o layout"));
        popup = new QMenu(&dialog);
        popup->addAction(saveAs); // shared: reached through both menus
        label = new QLabel(QStringLiteral("Tempo:"), &dialog);
        // A number is still a text: the expectations look it up like any other.
        number = new QLabel(QStringLiteral("1234"), &dialog);
        button = new QPushButton(QStringLiteral("&Fechar"), &dialog);
        button->setToolTip(QStringLiteral("Fecha a janela"));
        toolButton = new QToolButton(&dialog);
        toolButton->setDefaultAction(saveAs);
        group = new QGroupBox(QStringLiteral("Idiomas"), &dialog);
        auto *groupLayout = new QVBoxLayout(group);
        radio = new QRadioButton(QStringLiteral("Inglês"), group);
        check = new QCheckBox(QStringLiteral("Ativo"), group);
        groupLayout->addWidget(radio);
        groupLayout->addWidget(check);
        tabs = new QTabWidget(&dialog);
        // The pages are bare widgets; only the tab texts are under test.
        tabs->addTab(new QWidget, QStringLiteral("Geral"));
        tabs->addTab(new QWidget, QStringLiteral("Avançado"));
        combo = new QComboBox(&dialog);
        combo->addItems({QStringLiteral("Serial"), QStringLiteral("Modem")});
        list = new QListWidget(&dialog);
        auto *checkable = new QListWidgetItem(QStringLiteral("Domingo"), list);
        // Only the checkable item counts as a choice to translate; the plain item below is left as
        // data.
        checkable->setFlags(checkable->flags() | Qt::ItemIsUserCheckable);
        checkable->setCheckState(Qt::Unchecked);
        new QListWidgetItem(QStringLiteral("Relógio da portaria"), list); // data, not a choice
        tree = new QTreeWidget(&dialog);
        tree->setHeaderLabels({QStringLiteral("Descrição"), QStringLiteral("Modelo")});
        table = new QTableWidget(1, 2, &dialog);
        table->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Tamanho")});
        toolBox = new QToolBox(&dialog);
        toolBox->addItem(new QWidget, QStringLiteral("Equipamentos"));
        // The typed text must stay as it is, while the tooltip is translated.
        edit = new QLineEdit(QStringLiteral("Nome digitado"), &dialog);
        edit->setToolTip(QStringLiteral("Nome do banco"));
        for (QWidget *w : std::initializer_list<QWidget *>{label, number, button, toolButton, group, tabs, combo,
                                                           list, tree, table, toolBox, edit})
            layout->addWidget(w);
    }

    // Every text the window shows, by a name.
    QMap<QString, QString> texts() const
    {
        // Read from the live widgets on each call, so a pass's effect shows directly.
        return {
            {QStringLiteral("title"), dialog.windowTitle()},
            {QStringLiteral("menu"), fileMenu->title()},
            {QStringLiteral("saveAs"), saveAs->text()},
            {QStringLiteral("saveAsTip"), saveAs->toolTip()},
            {QStringLiteral("subMenu"), subMenu->title()},
            {QStringLiteral("subAction"), subAction->text()},
            {QStringLiteral("subActionTip"), subAction->toolTip()},
            {QStringLiteral("label"), label->text()},
            {QStringLiteral("number"), number->text()},
            {QStringLiteral("button"), button->text()},
            {QStringLiteral("buttonTip"), button->toolTip()},
            {QStringLiteral("toolButton"), toolButton->text()},
            {QStringLiteral("group"), group->title()},
            {QStringLiteral("radio"), radio->text()},
            {QStringLiteral("check"), check->text()},
            {QStringLiteral("tab0"), tabs->tabText(0)},
            {QStringLiteral("tab1"), tabs->tabText(1)},
            {QStringLiteral("combo0"), combo->itemText(0)},
            {QStringLiteral("combo1"), combo->itemText(1)},
            {QStringLiteral("list0"), list->item(0)->text()},
            {QStringLiteral("list1"), list->item(1)->text()},
            {QStringLiteral("tree0"), tree->headerItem()->text(0)},
            {QStringLiteral("tree1"), tree->headerItem()->text(1)},
            {QStringLiteral("table0"), table->horizontalHeaderItem(0)->text()},
            {QStringLiteral("table1"), table->horizontalHeaderItem(1)->text()},
            {QStringLiteral("toolBox"), toolBox->itemText(0)},
            {QStringLiteral("edit"), edit->text()},
            {QStringLiteral("editTip"), edit->toolTip()},
        };
    }

    // A value member, built before the constructor body runs; the pointers below are its children
    // and are freed with it.
    QDialog dialog;
    QMenuBar *bar;
    QMenu *fileMenu, *subMenu, *popup;
    QAction *saveAs, *subAction;
    QLabel *label, *number;
    QPushButton *button;
    QToolButton *toolButton;
    QGroupBox *group;
    QRadioButton *radio;
    QCheckBox *check;
    QTabWidget *tabs;
    QComboBox *combo;
    QListWidget *list;
    QTreeWidget *tree;
    QTableWidget *table;
    QToolBox *toolBox;
    QLineEdit *edit;
};

// What the window shows with a translator that wraps each text in "<tag:…>".
QMap<QString, QString> expectedWith(const QString &tag)
{
    // Wraps a source text exactly as wrapping(tag) answers it, so expectations name only the
    // source and the tag.
    const auto t = [&](const char *s) -> QString { return QLatin1Char('<') + tag + QLatin1Char(':') + QString::fromUtf8(s) + QLatin1Char('>'); };
    // Two entries keep their source, the plain list item and the edit's typed text; the tool
    // button and the action's tip show "Salvar Como" without the dots.
    return {
        {QStringLiteral("title"), t("Configuração de Banco de Dados")},
        {QStringLiteral("menu"), t("&Arquivo")},
        {QStringLiteral("saveAs"), t("Salvar Como...")},
        {QStringLiteral("saveAsTip"), t("Salvar Como")}, // Qt's derived tip of the translated text
        {QStringLiteral("subMenu"), t("Exportar")},
        {QStringLiteral("subAction"), t("Layout")},
        {QStringLiteral("subActionTip"), t("Exporta o layout")},
        {QStringLiteral("label"), t("Tempo:")},
        {QStringLiteral("number"), t("1234")},
        {QStringLiteral("button"), t("&Fechar")},
        {QStringLiteral("buttonTip"), t("Fecha a janela")},
        {QStringLiteral("toolButton"), t("Salvar Como")},
        {QStringLiteral("group"), t("Idiomas")},
        {QStringLiteral("radio"), t("Inglês")},
        {QStringLiteral("check"), t("Ativo")},
        {QStringLiteral("tab0"), t("Geral")},
        {QStringLiteral("tab1"), t("Avançado")},
        {QStringLiteral("combo0"), t("Serial")},
        {QStringLiteral("combo1"), t("Modem")},
        {QStringLiteral("list0"), t("Domingo")},
        {QStringLiteral("list1"), QStringLiteral("Relógio da portaria")},
        {QStringLiteral("tree0"), t("Descrição")},
        {QStringLiteral("tree1"), t("Modelo")},
        {QStringLiteral("table0"), t("Campo")},
        {QStringLiteral("table1"), t("Tamanho")},
        {QStringLiteral("toolBox"), t("Equipamentos")},
        {QStringLiteral("edit"), QStringLiteral("Nome digitado")},
        {QStringLiteral("editTip"), t("Nome do banco")},
    };
}

} // namespace

// QTest runs every private slot on this one object, so m_asked persists between slots and tests
// that check it clear it first.
class TranslateFormTest : public QObject
{
    Q_OBJECT

private:
    // A translator that wraps texts and records what it was asked.
    q9::i18n::ui::TranslateFunction wrapping(const QString &tag)
    {
        // Records each lookup before answering, so a test can check what was asked, and the '<' in
        // every answer exposes a translation fed back in.
        return [this, tag](const QString &text) -> QString {
            m_asked << text;
            return QLatin1Char('<') + tag + QLatin1Char(':') + text + QLatin1Char('>');
        };
    }

    // Only keys of expected are checked; both sides carry the key so a failure names the entry
    // that differs.
    void compare(const QMap<QString, QString> &actual, const QMap<QString, QString> &expected)
    {
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(actual.value(it.key()) + QStringLiteral(" (") + it.key() + QLatin1Char(')'),
                     it.value() + QStringLiteral(" (") + it.key() + QLatin1Char(')'));
    }

    QStringList m_asked;

private Q_SLOTS:
    void translatesEveryKindOfTextOnceFromItsSource()
    {
        Window w;
        TranslateForm(&w.dialog, wrapping(QStringLiteral("en")));
        compare(w.texts(), expectedWith(QStringLiteral("en")));
        // Reached twice (shared action, menus) or translated again: still once.
        TranslateForm(&w.dialog, wrapping(QStringLiteral("en")));
        compare(w.texts(), expectedWith(QStringLiteral("en")));
        // No text handed to the translator may contain '<', so neither the action reached twice
        // nor the second pass looked up an already translated text.
        for (const QString &asked : std::as_const(m_asked))
            QVERIFY2(!asked.contains(QLatin1Char('<')), qPrintable(QStringLiteral("translated a translation: ") + asked));
    }

    void switchingLanguageTranslatesFromTheSource()
    {
        Window w;
        TranslateForm(&w.dialog, wrapping(QStringLiteral("en")));
        // The "es" pass must start from the Portuguese source, giving "<es:…>" rather than
        // "<es:<en:…>>".
        TranslateForm(&w.dialog, wrapping(QStringLiteral("es")));
        compare(w.texts(), expectedWith(QStringLiteral("es")));
    }

    void aTextTheProgramReplacedBecomesTheNewSource()
    {
        Window w;
        TranslateForm(&w.dialog, wrapping(QStringLiteral("en")));
        // A text the program sets after a pass differs from what the pass left, so the next pass
        // takes it as the new source, while untouched texts still come from the old one.
        w.label->setText(QStringLiteral("Hora:"));
        TranslateForm(&w.dialog, wrapping(QStringLiteral("es")));
        QCOMPARE(w.label->text(), QStringLiteral("<es:Hora:>"));
        QCOMPARE(w.button->text(), QStringLiteral("<es:&Fechar>"));
    }

    void wizardPagesGetTheirTitlesTranslated()
    {
        QWizard wizard;
        auto *page = new QWizardPage;
        page->setTitle(QStringLiteral("Novo Equipamento"));
        page->setSubTitle(QStringLiteral("Informe a comunicação"));
        wizard.addPage(page);
        // Cleared so the exact list below holds only this wizard's lookups.
        m_asked.clear();
        TranslateForm(&wizard, wrapping(QStringLiteral("en")));
        // Qt's own button texts are not the program's: never looked up.
        QCOMPARE(m_asked, QStringList({QStringLiteral("Novo Equipamento"), QStringLiteral("Informe a comunicação")}));
        // A second pass must still show each title wrapped once.
        TranslateForm(&wizard, wrapping(QStringLiteral("en")));
        QCOMPARE(page->title(), QStringLiteral("<en:Novo Equipamento>"));
        QCOMPARE(page->subTitle(), QStringLiteral("<en:Informe a comunicação>"));
    }

    void aWindowOfEditBoxesKeepsItsTexts()
    {
        QDialog dialog;
        auto *edit = new QLineEdit(QStringLiteral("Servidor"), &dialog);
        m_asked.clear();
        // An edit's text is the user's data, so with nothing else in the window no lookup happens
        // at all.
        TranslateForm(&dialog, wrapping(QStringLiteral("en")));
        QCOMPARE(edit->text(), QStringLiteral("Servidor"));
        QVERIFY(m_asked.isEmpty());
    }

    void ownDialogsAndPanelsKeptAsShownAreLeftAlone()
    {
        Window w;
        // A dialog the form parents translates itself; a status panel shows a
        // translated text with a value in it. Neither is looked up again.
        auto *own = new QDialog(&w.dialog);
        auto *ownLabel = new QLabel(QStringLiteral("Collections running"), own);
        auto *panel = new QLabel(QStringLiteral("Application: 1.0"), &w.dialog);
        q9::i18n::ui::KeepAsShown(panel);
        m_asked.clear();
        TranslateForm(&w.dialog, wrapping(QStringLiteral("en")));
        QCOMPARE(ownLabel->text(), QStringLiteral("Collections running"));
        QCOMPARE(panel->text(), QStringLiteral("Application: 1.0"));
        QVERIFY(!m_asked.contains(QStringLiteral("Collections running")));
        QVERIFY(!m_asked.contains(QStringLiteral("Application: 1.0")));
        // The form's menus are pop-up windows, yet part of the form.
        compare(w.texts(), expectedWith(QStringLiteral("en")));
    }

    // The whole chain: engine library, language files, installed translator.
    void switchesBetweenLanguageFilesThroughTheEngine()
    {
        q9::test::TestEnv env;
        const QString eng = env.path(QStringLiteral("eng.xml"));
        const QString espan = env.path(QStringLiteral("espan.xml"));
        // The IDs lack the colon of "Tempo:" and the '&' of "&Fechar", yet the expectations below
        // show the shown texts match them; the translations carry their own colon and '&'.
        QVERIFY(q9::test::writeLanguageFile(eng, {{QStringLiteral("Tempo"), QStringLiteral("Time:")},
                                                  {QStringLiteral("Fechar"), QStringLiteral("&Close")},
                                                  {QStringLiteral("Salvar Como..."), QStringLiteral("Save As...")}}));
        QVERIFY(q9::test::writeLanguageFile(espan, {{QStringLiteral("Tempo"), QStringLiteral("Tiempo:")},
                                                    {QStringLiteral("Fechar"), QStringLiteral("&Cerrar")}}));
        // The test fails unless the engine library named by VQ9_LANGENGINE_PATH reaches Ready.
        q9::i18n::TVQ9Idioma idioma(QStringLiteral(VQ9_LANGENGINE_PATH));
        QCOMPARE(int(idioma.state()), int(q9::i18n::TVQ9Idioma::EngineState::Ready));
        // Installed so that TranslateForm, called without a translator, goes through this engine.
        idioma.install();

        Window w;
        QVERIFY(idioma.LoadLanguage(eng));
        TranslateForm(&w.dialog);
        QCOMPARE(w.label->text(), QStringLiteral("Time:"));
        QCOMPARE(w.button->text(), QStringLiteral("&Close"));
        QCOMPARE(w.saveAs->text(), QStringLiteral("Save As..."));
        // One more pass under eng before switching, so the espan pass starts from a window already
        // translated twice.
        TranslateForm(&w.dialog);
        QVERIFY(idioma.LoadLanguage(espan));
        TranslateForm(&w.dialog);
        QCOMPARE(w.label->text(), QStringLiteral("Tiempo:"));
        QCOMPARE(w.button->text(), QStringLiteral("&Cerrar"));
        QCOMPARE(w.saveAs->text(), QStringLiteral("Salvar Como...")); // missing in espan: kept, and recorded
        QCOMPARE(w.edit->text(), QStringLiteral("Nome digitado"));

        // Only Portuguese texts were ever looked up, so only they were added.
        const QByteArray added = q9::test::fileBytes(eng);
        // "Geral" was not in the file when it was written, so a lookup that missed under eng was
        // added to the loaded file.
        QVERIFY(added.contains("ID=\"Geral\""));
        // No translated text appears as an ID, so every pass looked up sources and not what it had
        // shown.
        for (const char *translated : {"ID=\"Time", "ID=\"Close", "ID=\"Save As", "ID=\"Tiempo"})
            QVERIFY2(!added.contains(translated), translated);
        // Lookups under espan were sources too.
        QVERIFY(!q9::test::fileBytes(espan).contains("ID=\"Time"));
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot in turn.
QTEST_MAIN(TranslateFormTest)
#include "translateform_test.moc"
