#!/usr/bin/env python3
"""The text checker against a small source tree and its language files: texts
reached only through a table function, and a sentence cut around a value."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "extract-texts.py")

SOURCE = r'''
QString NomeCor(int cor)
{
    switch (cor) {
    case 0: return QStringLiteral("Vermelho");
    default: return QStringLiteral("Azul");
    }
}
QString NomeCorAtual(int cor) { return NomeCor(cor); }

void mostra(const QString &nome, const QString &erro)
{
    show(core::Translate(NomeCorAtual(1)));
    // A label and its value, and lines around a value: each piece stands alone.
    show(core::Translate(QStringLiteral("Coleta Agendada: ")) + nome);
    show(core::Translate(QStringLiteral("Falha.")) + QChar(13) + erro + QChar(13)
         + core::Translate(QStringLiteral("Tentar de novo?")));
    %SPLIT%
}
'''

SPLIT = ('show(core::Translate(QStringLiteral("O Equipamento: ")) + nome + QLatin1Char(\' \')'
         ' + core::Translate(QStringLiteral(", não possue um arquivo de saída")));')

ROWS = {
    "Coleta Agendada ": ("Scheduled collection: ", "Recolección programada: "),
    "Falha.": ("Failure.", "Falla."),
    "Tentar de novo?": ("Try again?", "¿Intentar de nuevo?"),
    "O Equipamento ": ("The device ", "El equipo "),
    ", não possue um arquivo de saída": (", has no output file", ", no posee un archivo de salida"),
}
COLOURS = {"Vermelho": ("Red", "Rojo"), "Azul": ("Blue", "Azul claro")}


def table(rows, column):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>",
             '<FIELD attrname="COD"/><FIELD attrname="ID"/><FIELD attrname="TRADUCAO"/>',
             "</FIELDS></METADATA><ROWDATA>"]
    for n, (key, translations) in enumerate(sorted(rows.items())):
        text = key if column is None else translations[column]
        lines.append('<ROW COD="%d" ID="%s" TRADUCAO="%s"/>' % (n + 1, key, text))
    lines.append("</ROWDATA></DATAPACKET>")
    return "\n".join(lines)


class Checker(unittest.TestCase):
    def run_checker(self, split, rows):
        with tempfile.TemporaryDirectory() as root:
            src, lang = os.path.join(root, "src"), os.path.join(root, "lang")
            os.makedirs(src)
            os.makedirs(lang)
            with open(os.path.join(src, "mostra.cpp"), "w", encoding="utf-8") as f:
                f.write(SOURCE.replace("%SPLIT%", SPLIT if split else ""))
            for name, column in (("ptbrasil.xml", None), ("eng.xml", 0), ("espan.xml", 1)):
                with open(os.path.join(lang, name), "w", encoding="utf-8") as f:
                    f.write(table(rows, column))
            done = subprocess.run([sys.executable, SCRIPT, "--src", src, "--check", lang],
                                  capture_output=True, text=True)
            return done.returncode, done.stdout

    def test_texts_returned_by_a_table_function_need_their_rows(self):
        code, out = self.run_checker(False, ROWS)
        self.assertEqual(code, 1, out)
        for colour in COLOURS:
            self.assertIn("eng.xml: no row for %r" % colour, out)
        code, out = self.run_checker(False, {**ROWS, **COLOURS})
        self.assertEqual(code, 0, out)

    def test_a_sentence_cut_around_a_value_fails_and_labels_or_lines_do_not(self):
        code, out = self.run_checker(True, {**ROWS, **COLOURS})
        self.assertEqual(code, 1, out)
        problems = [line for line in out.splitlines() if "one sentence in two translated pieces" in line]
        self.assertEqual(len(problems), 1, out)
        self.assertIn("'O Equipamento: '", problems[0])


if __name__ == "__main__":
    unittest.main()
