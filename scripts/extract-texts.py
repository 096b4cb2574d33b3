#!/usr/bin/env python3
"""Lists the texts the program shows, as the translator looks them up, and checks
the shipped language files for them.

A shown text is a string passed to Translate, fncMensagem, a notifier's message,
balloon or input, or to a window caption set through Translate; names of text
constants and local variables at those calls are followed to their strings, and
a function called there (a table of names such as the channel priorities) to
the strings it returns.
Each text is split into the keys the translator looks up: lines at carriage
returns, without ":" and "&", skipping blank lines, digits-only lines, "-" and
"...". Lines that carry a run-time value (a concatenated variable) are left out.
A fill-in format (TranslateFill) is one key: the whole text as written.

    extract-texts.py [--src DIR]                  print the keys, one a line
    extract-texts.py --check DIR [--src DIR]      check DIR/{ptbrasil,espan,eng}.xml

--check fails (exit 1) when a key has no row in one of the files, when a
Portuguese row is not its own translation (give or take the ":" and "&" the
key lost), when a Spanish or English row is empty or left in Portuguese (unless allowed in SAME_IN_TRANSLATION), when
the files do not hold the same keys, or when the code splits one sentence into
two translated pieces around a run-time value on the same line
(Translate("O Equipamento: ") + name + Translate(", não possue ...")): no
translator can order such pieces; it must be one fill-in text.
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

# Functions whose arguments (by position) are shown texts.
SHOWN_CALLS = {
    "Translate": (0,),
    "TranslateFill": (0,),
    "fncMensagem": (0,),
    "message": (0,),
    "balloon": (0, 1),
    "input": (0, 1),
}

# Functions that look their text up whole, as written (fill-in formats).
WHOLE_TEXT_CALLS = {"TranslateFill"}

# Functions whose returned strings are shown (the device error descriptions
# appear translated in the error window and the status bars).
SHOWN_RETURNS = {"descricaoErro"}

# Texts that read the same in Portuguese and in the other language: names,
# speeds and words both languages share. Any other row left in Portuguese is
# an untranslated row.
_SAME_EVERYWHERE = {
    "115200 bps", "19200 bps", "57600 bps", "9600 bps", "GPRS", "USB", "Offline", "Online", "OnOff",
    "IP:%s:%d", "Kernel: %s", "Normal", "Serial", "Serial 485", "TcpIP",
    "Serial RS232", "Serial RS485", "TcpIp/Zigbee", "Microsoft SQL Server 2000", "MySQL Server 4.1",
    "MySQL Server 5", "Oracle 8i / 9i / 10g", "Velmar Configurações Q9",
    "Velmar Q9 for Microsoft Windows", "Normal", "Serial", "Serial 485", "IP", "OnOff Ctrl", "TcpIP",
}
SAME_IN_TRANSLATION = {
    "espan.xml": _SAME_EVERYWHERE | {
        "Alta", "Automática", "Bip", "Cancelar", "Concluir", "Lib. Ambos", "Lib. Entrada", "Liberado -",
        "Sentido Entrada", "Cancelando...", "Minimizar", "Verificando...", "Conectar", "Controladores", "Desconectar", "Empresas",
        "Entrar", "Enviar", "Feriados", "Finalizar", "Idiomas", "Liberado", "Personalizada",
        "Principal", "Recuperar registros", "Registros", "Servidor", "Terminando...", "Terminar",
        "Verificando componentes ...", " registros", "Alta", "Concentrador Q9", "Detectar",
        "Bloqueado", "Dentro", "Empresa", "Escala", "Estado", "Fotos", "PIS Inválido", "PIS Existente",
        "Ref. Auxiliares", "Tipo", "Visitante", "Matrícula Inválida", "Matrícula Existente", "Todos",
    } | {"Controlador %d" % n for n in range(1, 9)}
      | {"Automática (Recomendado)", "Bloqueada", "Manual", "De", "Períodos", "Escalas"}
      | {"Sensor %d" % n for n in range(1, 4)}
      | {"Domingo", "Evento", "Sábado", "Todas", "liberados", "Ent.", "Preparando ...", "Pág", "<< Todas >>"},
    "eng.xml": _SAME_EVERYWHERE | {"Interface", "Modem", "Velmar website", "Manual"}
      | {"Sensor %d" % n for n in range(1, 4)},
}

# The output-layout windows' words that Spanish (or English) writes alike.
SAME_IN_TRANSLATION["espan.xml"] |= {
    "Abrir Layout", "Exportando...", "Filtros", "Formato", "Marcar registros como exportados",
    "Por favor verifique", "Preparando %d de %d ...", "Todos marcados", "Valor", "Visualizar", "Entrada",
    "M - Matrícula", "S - Sentido", "O - Controladores", "4 - Hora", "5 - Minutos", "6 - Segundos",
    "I - Incremento", "P - Personalizado", "Falso", "Teclado",
}
SAME_IN_TRANSLATION["eng.xml"] |= {"G - Flag"}
# Short day names Spanish abbreviates alike.
SAME_IN_TRANSLATION["espan.xml"] |= {"Dom", "Sáb"}
# Schedule and scale editors: day names and words Spanish writes alike.
SAME_IN_TRANSLATION["espan.xml"] |= {"Domingo", "Sábado", "Feriado", "Final", "Intervalo", "Término"}
# The device configuration window's words that Spanish (or English) writes alike.
SAME_IN_TRANSLATION["espan.xml"] |= {
    "Sensitivo", "10 minutos", "30 minutos", "1 hora", "6 horas", "12 horas", "24 horas", "Periféricos",
    "Exportar", "Importar", "Modelo", "Firmware", "Modo", "Ambos", "Pictograma", "Modo NA", "Habilitado",
    "Anti-PassBack", "Letras", "Dígitos automáticos", "Configurar número de dígitos", "Diversas",
    "Habilitar visitantes", "segundos", "minutos", "Captura inteligente", "Ambiente interno",
    "Ambiente externo", "Modo rápido", "Tipo F", "Tipo FL", "Tipo I", "Tipo S", "Tipo FH",
    "Controladores conectados",
}
SAME_IN_TRANSLATION["eng.xml"] |= {"Firmware"}
# Fingerprint enrolment words Spanish writes alike.
SAME_IN_TRANSLATION["espan.xml"] |= {"Capturar", "Dedo"}

LANGUAGE_FILES = ("ptbrasil.xml", "espan.xml", "eng.xml")
DYNAMIC = "\0"
MEMBER = "<member>"  # scope of values assigned to a member (x.name = ...)

TOKEN = re.compile(
    r"""(?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\((?P<rawbody>.*?)\)(?P=delim)")
      | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
      | (?P<char>'(?:\\.|[^'\\\n])+')
      | (?P<ident>[A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)*)
      | (?P<number>[0-9][0-9A-Za-z_.']*)
      | (?P<punct>->|::|[-+*/%=<>!&|^~?:;,.(){}\[\]#])
      | (?P<space>\s+)
      | (?P<other>.)""",
    re.S | re.X,
)

ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0", "a": "\a"}

# Wrappers that leave their argument's text as it is.
TRANSPARENT = {"QStringLiteral", "QLatin1String", "QLatin1StringView", "QString", "QString::fromUtf8",
               "QString::fromLatin1", "u8", "tr", "QCoreApplication::translate"}


def unescape(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            n = body[i + 1]
            if n == "x":
                m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
                out.append(chr(int(m.group(0), 16)) if m else "x")
                i += 2 + (len(m.group(0)) if m else 0)
                continue
            if n in "01234567" and n != "0" or (n == "0" and i + 2 < len(body) and body[i + 2] in "01234567"):
                m = re.match(r"[0-7]{1,3}", body[i + 1:])
                out.append(chr(int(m.group(0), 8)))
                i += 1 + len(m.group(0))
                continue
            out.append(ESCAPES.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def tokenize(text):
    tokens = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ("comment", "space", "delim", "rawbody"):
            continue
        if kind == "raw":
            tokens.append(("str", m.group("rawbody")))
        elif kind == "string":
            body = m.group("string")
            body = body[body.index('"') + 1:-1]
            # Byte strings in this code base are UTF-8 source text.
            tokens.append(("str", unescape(body)))
        else:
            tokens.append((kind, m.group(kind)))
    # Adjacent literals are one literal.
    merged = []
    for tok in tokens:
        if tok[0] == "str" and merged and merged[-1][0] == "str":
            merged[-1] = ("str", merged[-1][1] + tok[1])
        else:
            merged.append(tok)
    return merged


def split_top(tokens, separators):
    """Splits a token list at top-level punctuation in separators."""
    parts, depth, current = [], 0, []
    for tok in tokens:
        if tok[0] == "punct" and tok[1] in "([{":
            depth += 1
        elif tok[0] == "punct" and tok[1] in ")]}":
            depth -= 1
        if depth == 0 and tok[0] == "punct" and tok[1] in separators:
            parts.append(current)
            current = []
            continue
        current.append(tok)
    parts.append(current)
    return parts


def call_arguments(tokens, open_index):
    """The argument token lists of the call whose '(' is at open_index."""
    depth, i = 0, open_index
    while i < len(tokens):
        tok = tokens[i]
        if tok[0] == "punct" and tok[1] in "([{":
            depth += 1
        elif tok[0] == "punct" and tok[1] in ")]}":
            depth -= 1
            if depth == 0:
                return split_top(tokens[open_index + 1:i], ","), i
        i += 1
    return split_top(tokens[open_index + 1:], ","), len(tokens)


# Calls whose result is a translated text, for the split-sentence check.
TRANSLATING_CALLS = {"Translate", "TranslateFill"}
BREAKS = ("\r", "\n")


def callee(term):
    """The called function's last name component when term is one call f(...)."""
    if len(term) >= 3 and term[0][0] == "ident" and term[1] == ("punct", "(") and term[-1] == ("punct", ")"):
        _, close = call_arguments(term, 1)
        if close == len(term) - 1:
            return term[0][1].split("::")[-1]
    return None


def classify(term):
    """A term of a '+' chain: T translated text, B line break, L literal, V run-time value."""
    name = callee(term)
    if name in TRANSLATING_CALLS:
        return "T"
    literal = "".join(t[1] for t in term if t[0] in ("str", "char"))
    numbers = [t[1] for t in term if t[0] == "number"]
    if any(b in literal or b.encode("unicode_escape").decode() in literal for b in BREAKS) or "13" in numbers:
        return "B"
    if term and all(t[0] in ("str", "char") or t[0] == "punct" or t[1] in TRANSPARENT
                    or t[1] in ("QChar", "QLatin1Char", "u", "QStringLiteral") for t in term) \
            and any(t[0] in ("str", "char") for t in term):
        return "L"
    return "V"


def translated_literal(term):
    """The literal a translating call looks up, when it is written in place."""
    args, _ = call_arguments(term, 1)
    for t in args[0] if args else []:
        if t[0] == "str":
            return t[1]
    return None


def expression_end(tokens, start, stops):
    """The index where the expression from start ends: at a top-level
    punctuation in stops, or at the bracket that closes around it."""
    end, depth = start, 0
    while end < len(tokens):
        t = tokens[end]
        if t[0] == "punct" and t[1] in "([{":
            depth += 1
        elif t[0] == "punct" and t[1] in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif depth == 0 and t[0] == "punct" and t[1] in stops:
            break
        end += 1
    return end


def chain_after(tokens, start):
    """The terms of the '+' chain that continues after index start - 1."""
    terms = []
    i = start
    while i < len(tokens) and tokens[i] == ("punct", "+"):
        j = expression_end(tokens, i + 1, ("+", ",", ";", "?", ":", "=", "<", ">"))
        terms.append(tokens[i + 1:j])
        i = j
    return terms


class Extractor:
    def __init__(self):
        # Text constants (kName) by their last name component, from any file;
        # other names (locals) only within their own file.
        self.definitions = {}  # (file or None, name) -> [token lists]
        self.calls = []        # (file, token list of a shown argument, looked up whole)
        self.returns = {}      # function name -> [(file, returned expression)]
        self.split = []        # (file, first piece, second piece) of split sentences
        self.files = {}        # file -> tokens

    def scan(self, path):
        with open(path, encoding="utf-8", errors="replace") as f:
            tokens = tokenize(f.read())
        self.files[path] = tokens
        for i, tok in enumerate(tokens):
            if tok[0] != "ident":
                continue
            nxt = tokens[i + 1] if i + 1 < len(tokens) else None
            # NAME = expr ;   NAME{expr}   NAME(expr) for a definition holding a string
            if nxt and nxt[0] == "punct" and nxt[1] in ("=", "{"):
                end = expression_end(tokens, i + 2, (";", ","))
                expr = tokens[i + 2:end]
                if any(t[0] == "str" for t in expr):
                    name = tok[1].split("::")[-1]
                    prev = tokens[i - 1] if i > 0 else None
                    if prev in (("punct", "."), ("punct", "->")):
                        scope = MEMBER
                    else:
                        scope = None if is_constant(name) else path
                    self.definitions.setdefault((scope, name), []).append(expr)
            name = tok[1].split("::")[-1]
            if name in SHOWN_RETURNS and nxt == ("punct", "("):
                self.scan_returns(path, tokens, i + 1)
            if name in SHOWN_CALLS and nxt and nxt == ("punct", "("):
                args, close = call_arguments(tokens, i + 1)
                for position in SHOWN_CALLS[name]:
                    if position < len(args):
                        self.calls.append((path, args[position], name in WHOLE_TEXT_CALLS))
                if name in TRANSLATING_CALLS:
                    self.find_split(path, tokens[i:close + 1], chain_after(tokens, close + 1))

    def find_split(self, path, first, terms):
        """Notes a translated piece, a run-time value and another translated
        piece on one line: a sentence cut around the value."""
        text = translated_literal(first)
        if text is not None and text.endswith(BREAKS):
            return
        value = False
        for term in terms:
            kind = classify(term)
            if kind == "B":
                return
            if kind == "V":
                value = True
            elif kind == "T":
                second = translated_literal(term)
                if value and not (second or "").startswith(BREAKS):
                    self.split.append((path, text, second))
                return

    def follow_calls(self):
        """Records what the functions called in shown arguments return, and
        what the functions they return from return, until none is new."""
        wanted, seen = set(), set()

        def collect(expr):
            for term in split_top(expr, "+"):
                name = callee(term)
                if name and name not in TRANSPARENT and name not in TRANSLATING_CALLS:
                    wanted.add(name)
        for _, expr, _ in self.calls:
            collect(expr)
        while wanted - seen:
            batch = wanted - seen
            seen |= batch
            for path, tokens in self.files.items():
                for i, tok in enumerate(tokens[:-1]):
                    if tok[0] == "ident" and tok[1].split("::")[-1] in batch and tokens[i + 1] == ("punct", "("):
                        before = len(self.calls)
                        self.scan_returns(path, tokens, i + 1)
                        for _, expr, _ in self.calls[before:]:
                            self.returns.setdefault(tok[1].split("::")[-1], []).append((path, expr))
                            collect(expr)
                        del self.calls[before:]

    def scan_returns(self, path, tokens, open_index):
        """Records the returned expressions of a function definition."""
        _, close = call_arguments(tokens, open_index)
        i = close + 1
        while i < len(tokens) and tokens[i] != ("punct", "{"):
            if tokens[i] == ("punct", ";"):
                return  # a declaration or a call, not a definition
            i += 1
        depth = 0
        while i < len(tokens):
            tok = tokens[i]
            if tok == ("punct", "{"):
                depth += 1
            elif tok == ("punct", "}"):
                depth -= 1
                if depth == 0:
                    return
            elif tok == ("ident", "return"):
                end = i + 1
                while end < len(tokens) and tokens[end] != ("punct", ";"):
                    end += 1
                self.calls.append((path, tokens[i + 1:end], False))
                i = end
            i += 1

    def values(self, expr, path, depth=0):
        """The possible texts of an expression; DYNAMIC marks run-time parts."""
        if depth > 8:
            return [DYNAMIC]
        # cond ? a : b gives either branch.
        if any(t == ("punct", "?") for t in expr):
            alternatives = split_top(expr, "?")
            results = []
            for branch in alternatives[1:]:
                for piece in split_top(branch, ":"):
                    results.extend(self.values(piece, path, depth + 1))
            return results or [DYNAMIC]
        texts = [""]
        for term in split_top(expr, "+"):
            options = self.term_values(term, path, depth)
            texts = [t + o for t in texts for o in options][:64]
        return texts

    def term_values(self, term, path, depth):
        # Strip wrappers such as QStringLiteral( ... ) and Translate( ... ).
        while (len(term) >= 3 and term[0][0] == "ident" and term[1] == ("punct", "(")
               and term[-1] == ("punct", ")")
               and (term[0][1] in TRANSPARENT or term[0][1].split("::")[-1] == "Translate")):
            term = term[2:-1]
        if len(term) == 1 and term[0][0] == "str":
            return [term[0][1]]
        # A member (a.b, a->b) may be set in any file: what any file assigns to
        # a member of that name.
        member = (len(term) >= 3 and term[-1][0] == "ident" and term[-2][0] == "punct"
                  and term[-2][1] in (".", "->")
                  and all(t[0] == "ident" or t[1] in (".", "->") for t in term))
        if member:
            results = []
            for expr in self.definitions.get((MEMBER, term[-1][1]), []):
                results.extend(self.values(expr, path, depth + 1))
            return results or [DYNAMIC]
        name = callee(term)
        if name in self.returns:
            results = []
            for where, expr in self.returns[name]:
                results.extend(self.values(expr, where, depth + 1))
            return results or [DYNAMIC]
        if len(term) == 1 and term[0][0] == "ident":
            name = term[0][1].split("::")[-1]
            key = (None if is_constant(name) else path, name)
            if key in self.definitions:
                results = []
                for expr in self.definitions[key]:
                    results.extend(self.values(expr, path, depth + 1))
                return results
        return [DYNAMIC]

    def keys(self):
        found = {}
        for path, expr, whole in self.calls:
            for text in self.values(expr, path):
                for key in (whole_text_keys(text) if whole else text_keys(text)):
                    found.setdefault(key, path)
        return found


def is_constant(name):
    return re.match(r"k[A-Z]", name) is not None


def is_verbatim(line):
    if line in ("-", "..."):
        return True
    compact = "".join(line.split())
    return compact != "" and compact.isdigit() and compact.isascii()


def text_keys(text):
    """The keys the translator looks up for a text (complete lines only)."""
    keys = []
    for line in text.split("\r"):
        if DYNAMIC in line or not line.strip() or is_verbatim(line):
            continue
        key = line.replace(":", "").replace("&", "")
        if key:
            keys.append(key)
    return keys


def whole_text_keys(text):
    """The one key of a fill-in format: the text as written."""
    if DYNAMIC in text or not text.strip():
        return []
    return [text]


def source_files(root):
    for base, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in ("i18n", "langengine"))
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                yield os.path.join(base, name)


def read_table(path):
    """Rows (ID, TRADUCAO) of a language file; raises on a malformed one."""
    root = ET.parse(path).getroot()
    if root.tag != "DATAPACKET":
        raise ValueError("root is not DATAPACKET")
    fields = [f.get("attrname") for f in root.iter("FIELD")]
    if fields != ["COD", "ID", "TRADUCAO"]:
        raise ValueError("fields are %s, not COD, ID, TRADUCAO" % fields)
    rows = []
    for row in root.iter("ROW"):
        rows.append((row.get("ID"), row.get("TRADUCAO")))
    return rows


def check(lang_dir, keys, split=()):
    problems = []
    for where, first, second in split:
        problems.append("%s: one sentence in two translated pieces around a value, %r and %r: make it one "
                        "fill-in text" % (os.path.normpath(where), first, second))
    tables = {}
    for name in LANGUAGE_FILES:
        path = os.path.join(lang_dir, name)
        try:
            rows = read_table(path)
        except (OSError, ET.ParseError, ValueError) as e:
            problems.append("%s: unreadable: %s" % (name, e))
            continue
        table = {}
        for rid, translation in rows:
            if rid is None or rid == "":
                problems.append("%s: a row without ID" % name)
                continue
            if rid in table:
                problems.append("%s: %r appears twice" % (name, rid))
            if len(rid) > 400 or len(translation or "") > 400:
                problems.append("%s: %r is longer than 400 characters" % (name, rid))
            table[rid] = translation or ""
        tables[name] = table
    pt = tables.get("ptbrasil.xml", {})
    for rid, translation in pt.items():
        # The key lost its ":" and "&"; the Portuguese row may put them back.
        if rid not in (translation, translation.replace(":", "").replace("&", "")):
            problems.append("ptbrasil.xml: %r is translated as %r" % (rid, translation))
    for name in ("espan.xml", "eng.xml"):
        table = tables.get(name, {})
        for rid, translation in table.items():
            if not translation.strip():
                problems.append("%s: %r has an empty translation" % (name, rid))
            elif translation == rid and rid not in SAME_IN_TRANSLATION[name]:
                problems.append("%s: %r is not translated" % (name, rid))
    ids = {name: set(t) for name, t in tables.items()}
    if len(ids) == len(LANGUAGE_FILES):
        for name in LANGUAGE_FILES[1:]:
            for rid in sorted(ids["ptbrasil.xml"] ^ ids[name]):
                problems.append("%s and ptbrasil.xml differ on %r" % (name, rid))
    for key, where in sorted(keys.items()):
        for name, table in tables.items():
            if key not in table:
                problems.append("%s: no row for %r (shown by %s)" % (name, key, os.path.normpath(where)))
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", default=os.path.join(here, "..", "src"))
    parser.add_argument("--check", metavar="DIR", help="language file folder to check")
    args = parser.parse_args()

    extractor = Extractor()
    for path in source_files(args.src):
        extractor.scan(path)
    extractor.follow_calls()
    keys = extractor.keys()
    if not args.check:
        for key in sorted(keys):
            print(key.replace("\n", "\\n").replace("\t", "\\t"))
        return 0
    problems = check(args.check, keys, extractor.split)
    for problem in problems:
        print(problem)
    if problems:
        print("%d problem(s); %d texts shown by the code" % (len(problems), len(keys)))
        return 1
    print("language files complete: %d texts shown by the code" % len(keys))
    return 0


if __name__ == "__main__":
    sys.exit(main())
