// The layout editor's field rows and the output-configuration rules that need no database.
#include "records/layoutdocument.h"
#include "records/layoutfields.h"
#include "records/outputconfigstore.h"
#include "records/tvq9layout.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace q9::records;

namespace {

// Edits one row the way the window does: read the field, change it, write it back.
struct RowEdit
{
    int row;
    bool ativo;
    int posicao;
    int tamanho;                              // ignored unless the size is editable
    QList<std::pair<QString, QString>> values; // by name
};

// The whole Field is read first, so values the edit does not name keep their layout contents. A
// name the row lacks fails the test; ASSERT only leaves this helper, so apply is then skipped.
void edit(LayoutRecord &layout, const RowEdit &e)
{
    LayoutFields::Field f = LayoutFields::field(layout, e.row);
    f.ativo = e.ativo;
    f.posicao = e.posicao;
    f.tamanho = e.tamanho;
    for (const auto &[name, value] : e.values) {
        const auto it = std::find_if(f.values.begin(), f.values.end(),
                                     [&name](const LayoutFields::Value &v) { return v.name == name; });
        ASSERT_NE(it, f.values.end()) << "row " << e.row << " has no value " << name.toStdString();
        it->value = value;
    }
    LayoutFields::apply(layout, e.row, f);
}

} // namespace

TEST(LayoutEditor, EveryFieldKindEditedSavesReopensAndFormatsTheLine)
{
    q9::test::TestEnv env;
    LayoutDocument doc;
    const QString path = env.path(QStringLiteral("todos.layQ9"));
    doc.New(path);
    // Rows 14 to 17 keep their defaults. Each position given is 1-based.
    const RowEdit edits[] = {
        {0, true, 1, 3, {{"Preencher", "0"}}},
        {1, true, 5, 0, {{"Verdadeiro", "CAT"}, {"Falso", "REL"}}},
        {2, true, 9, 8, {{"Preencher", "0"}, {"Formato", "###.###-##"}}},
        {3, true, 20, 0, {{"Formato", "YYYYMMDD"}}},
        {4, true, 29, 4, {{"Sem Função", "----"}, {"Função 07", "F*"}}},
        {5, true, 34, 0, {{"Não Girou", "NG"}, {"Girou", "GI"}}},
        {6, true, 37, 0, {{"Entrada", "E"}, {"Saída", "X"}}},
        {7, true, 39, 0, {{"Verdadeiro", "M"}, {"Falso", "-"}}},
        {8, true, 41, 0, {{"Crachá", "CR"}}},
        {9, true, 44, 0, {{"Verdadeiro", "FN"}, {"Falso", "--"}}},
        {10, true, 47, 0, {{"Verdadeiro", "NEG"}, {"Falso", "OK"}}},
        {11, true, 50, 0, {{"Nenhum", "ZZ"}}},
        {12, true, 53, 0, {{"Controlador 2", "K2"}}},
        {13, true, 57, 4, {{"Preencher", "0"}}},
        {18, true, 61, 3, {{"Preencher", "*"}}},
        {19, true, 65, 0, {}},
        {20, true, 68, 3, {{"Preencher", "ABCDEF"}}},
    };
    for (const RowEdit &e : edits)
        edit(doc.layout(), e);
    ASSERT_TRUE(doc.Save()) << doc.errorText().toStdString();
    // The saved layout file is expected to be 1681 bytes.
    EXPECT_EQ(QFileInfo(path).size(), 1681);

    LayoutDocument reopened;
    ASSERT_TRUE(reopened.Open(path));
    // The reopened layout must compare equal to the edited one.
    EXPECT_EQ(reopened.layout(), doc.layout());

    TMarcacao punch;
    punch.NumeroEquipamento = 1;
    punch.Registro.Matricula = QStringLiteral("1234");
    punch.Registro.DataHora = QDateTime(QDate(2024, 3, 14), QTime(8, 5, 9));
    punch.Registro.Funcao = 7;
    punch.Registro.Flag = 4;
    punch.Registro.Origem = 1;
    punch.Registro.Controlador = 2;
    // The third argument, 07, appears at position 65, where row 19 is placed.
    const TVQ9Layout::Line line = TVQ9Layout::FormatLine(reopened.layout(), punch, QStringLiteral("07"));
    EXPECT_TRUE(line.complete);
    // Each item starts at its 1-based position, and the gaps are spaces. The 1 in the first three
    // places is padded with 0, and 1234 is padded to 8 and put through ###.###-## as 000.012-34.
    // ABCDEF is cut to ABC at position 68.
    EXPECT_EQ(line.text.toStdString(), "001 REL 000.012-34 20240314 F007 GI E - CR -- OK ZZ K2  2024**9 07 ABC");
}

TEST(LayoutEditor, WritingBackCutsTextsToTheirSlotsAndPadsTakeOneCharacter)
{
    struct Case
    {
        const char *what;
        RowEdit edit;
        std::function<bool(const LayoutRecord &)> holds;
    };
    // Letters tied to the edited rows: R row 0, M row 2, D row 3, G row 5, S row 6, O row 12, P
    // row 20. A pad keeps its first character (blank when empty), a mask 20, texts 10 and
    // controller texts 3. A fixed text is cut to the given size, a read-only size is dropped, and
    // position 0 becomes 1.
    const Case cases[] = {
        {"empty pad is a blank", {0, true, 1, 2, {{"Preencher", ""}}},
         [](const LayoutRecord &l) { return l.R.Preenchimento == u' '; }},
        {"pad takes its first character", {2, true, 30, 20, {{"Preencher", "xy"}}},
         [](const LayoutRecord &l) { return l.M.Preenchimento == u'x'; }},
        {"mask at most 20", {2, true, 30, 20, {{"Formato", QString(25, u'#')}}},
         [](const LayoutRecord &l) { return l.M.Mascara.size() == 20; }},
        {"texts at most 10", {6, true, 4, 0, {{"Entrada", "ENTRADA-LONGA"}}},
         [](const LayoutRecord &l) { return l.S.Textos.at(1) == QStringLiteral("ENTRADA-LO"); }},
        {"controller texts at most 3", {12, true, 17, 0, {{"Controlador 8", "C0008"}}},
         [](const LayoutRecord &l) { return l.O.Textos.at(7) == QStringLiteral("C00"); }},
        {"the fixed text is cut to its size", {20, true, 36, 4, {{"Preencher", "ABCDEF"}}},
         [](const LayoutRecord &l) { return l.P.Textos.at(0) == QStringLiteral("ABCD") && l.P.Largura == 4; }},
        {"a read-only size is not written", {5, true, 21, 9, {{"Girou", "TURNED"}}},
         [](const LayoutRecord &l) { return l.G.Largura == 0 && l.G.Textos.at(1) == QStringLiteral("TURNED"); }},
        {"position kept within 1..255", {3, true, 0, 0, {}},
         [](const LayoutRecord &l) { return l.D.Posicao == 1; }},
    };
    for (const Case &c : cases) {
        // Each case starts from Defaults, so one edit cannot affect the next case.
        LayoutRecord layout = LayoutRecord::Defaults();
        edit(layout, c.edit);
        EXPECT_TRUE(c.holds(layout)) << c.what;
    }
}

TEST(LayoutEditor, SizesShownFollowTheRowKind)
{
    LayoutRecord layout = LayoutRecord::Defaults();
    layout.T.Textos[2] = QStringLiteral("HORARIO");
    // For a row of texts, the size shown is its longest text, so HORARIO makes it 7.
    EXPECT_EQ(LayoutFields::field(layout, 11).tamanho, 7);              // the longest text
    EXPECT_EQ(LayoutFields::field(layout, 11).sizeMode, LayoutFields::SizeMode::Longest);
    EXPECT_EQ(LayoutFields::field(layout, 3).tamanho, 19);              // the format's length
    EXPECT_EQ(LayoutFields::field(layout, 19).sizeMode, LayoutFields::SizeMode::Hidden);
    EXPECT_TRUE(LayoutFields::field(layout, 19).values.isEmpty());
    // One value for no function plus one per function 0 to 99, so index 100 is Função 99.
    EXPECT_EQ(LayoutFields::field(layout, 4).values.size(), 101);       // no function + 0..99
    EXPECT_EQ(LayoutFields::field(layout, 4).values.at(100).name, QStringLiteral("Função 99"));
    // row and rowOfLetter are inverses over every row, and a letter no row uses gives -1.
    for (int r = 0; r < LayoutFields::kRows; ++r)
        EXPECT_EQ(LayoutFields::rowOfLetter(LayoutFields::row(r).letter), r);
    EXPECT_EQ(LayoutFields::rowOfLetter(u' '), -1);
}

TEST(LayoutEditor, SelectionLabel)
{
    // The first argument is a 0-based start and the second a count. The label shows 1-based
    // positions, so start 4 is position 5.
    EXPECT_EQ(LayoutFields::selectionText(4, 0), QStringLiteral("Nenhum caracter selecionado"));
    EXPECT_EQ(LayoutFields::selectionText(4, 1), QStringLiteral("Selecionado 1 caracter na posição 5"));
    EXPECT_EQ(LayoutFields::selectionText(0, 3), QStringLiteral("Selecionados 3 caracteres, entre as posições 1 até 3"));
}

TEST(LayoutEditor, StartArgumentIsAnExistingLayoutFile)
{
    q9::test::TestEnv env;
    const QString layout = env.path(QStringLiteral("a.layQ9"));
    const QString text = env.path(QStringLiteral("a.txt"));
    for (const QString &p : {layout, text}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(LayoutDocument::ArgumentFile({layout}), layout);
    // Upper-casing the path and restoring only the file name changes the folder part, so no
    // existing file is named.
    EXPECT_EQ(LayoutDocument::ArgumentFile({layout.toUpper().replace(QStringLiteral("A.LAYQ9"), QStringLiteral("a.LAYQ9"))}),
              QString()) << "a missing file is ignored";
    // A file that exists but is not .layQ9 is refused, as is a list with an extra argument before
    // the layout.
    EXPECT_EQ(LayoutDocument::ArgumentFile({text}), QString());
    EXPECT_EQ(LayoutDocument::ArgumentFile({QStringLiteral("STARTUP"), layout}), QString());
    EXPECT_EQ(LayoutDocument::ArgumentFile({}), QString());
}

TEST(OutputConfigRules, DescriptionFunctionsAndLayoutProblems)
{
    // Here í, ç, the quotes and % are removed while letters, digits and spaces stay, leaving two
    // spaces where " ç " stood. Long descriptions are cut to 30 characters.
    EXPECT_EQ(OutputConfigStore::CleanDescription(QStringLiteral("Saída ç 'x' 50% ok 2")), QStringLiteral("Sada  x 50 ok 2"));
    EXPECT_EQ(OutputConfigStore::CleanDescription(QString(40, u'a')).size(), 30);
    // Each function number becomes a colon and two digits. HasFunction finds 5 as :05 but not 50.
    EXPECT_EQ(OutputConfigStore::FuncoesText({0, 5, 42}), QStringLiteral(":00:05:42"));
    EXPECT_TRUE(OutputConfigStore::HasFunction(QStringLiteral(":00:05"), 5));
    EXPECT_FALSE(OutputConfigStore::HasFunction(QStringLiteral(":00:05"), 50));

    q9::test::TestEnv env;
    const QString good = env.path(QStringLiteral("good.layQ9"));
    ASSERT_TRUE(TVQ9Layout::SaveLayout(good, LayoutRecord::Defaults()));
    const QString old = env.path(QStringLiteral("old.layQ9"));
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A 362-byte file of zeros is not accepted as a layout, and the problem text mentions its
    // size.
    f.write(QByteArray(362, '\0'));
    f.close();
    EXPECT_EQ(OutputConfigStore::LayoutProblem(good), QString());
    // The two lines are joined by a carriage return, and an empty path gets the same message.
    const QString missing = QStringLiteral("O Arquivo de layout indicado nesta configuração não existe\rPor favor verifique");
    EXPECT_EQ(OutputConfigStore::LayoutProblem(env.path(QStringLiteral("none.layQ9"))), missing);
    EXPECT_EQ(OutputConfigStore::LayoutProblem(QString()), missing);
    EXPECT_TRUE(OutputConfigStore::LayoutProblem(old).contains(QStringLiteral("362")));

    TConfigSaida c;
    c.Layout = good;
    c.Local = env.path(QStringLiteral("out.txt"));
    // The configuration is broken when the output file's folder does not exist or the layout file
    // is missing.
    EXPECT_FALSE(OutputConfigStore::IsBroken(c));
    c.Local = env.path(QStringLiteral("no-such-folder/out.txt"));
    EXPECT_TRUE(OutputConfigStore::IsBroken(c));
    c.Local = env.path(QStringLiteral("out.txt"));
    c.Layout = env.path(QStringLiteral("none.layQ9"));
    EXPECT_TRUE(OutputConfigStore::IsBroken(c));
}
