#!/usr/bin/env python3
"""Re-records lib/value/format_cases.inc from the reference template engine.

Each case is (format or None for print/println, [operands]); operands are
('i', n) int, ('i64', n) int64, ('f', x) float64, ('s', text), ('b', v), ('n',) nil,
('l', [...]) list, ('m', {key: operand}) map[string]interface {}.
Usage: record_format_cases.py ORACLE > lib/value/format_cases.inc
"""
import json, subprocess, sys

def I(n): return ('i', n)
def I64(n): return ('i64', n)
def F(x): return ('f', x)
def S(s): return ('s', s)
def B(b): return ('b', b)
N = ('n',)
def L(*xs): return ('l', list(xs))
def M(**kv): return ('m', kv)

CASES = [
    ("%d|%5d|%-5d|%05d|%+d|% d|%x|%#x|%o|%#o|%O|%b|%c|%q|%U|%#U",
     [I(42), I(42), I(42), I(-42), I(42), I(42), I(255), I(255), I(8), I(8), I(8), I(5), I(65), I(65), I(65), I(65)]),
    ("%08.3d|%.0d|%.0d|%6.3d|%-+6d|% 05d|%+ d", [I(5), I(0), I(7), I(-5), I(5), I(5), I(5)]),
    ("%#b|%#o|%#X|%O|%b|%x|%X", [I(5), I(-8), I(255), I(-8), I(-5), I(-255), I64(3000)]),
    ("%c|%c|%q|%U|%c|%+q", [I(128512), I(-1), I(1114112), I(-1), I(0x41), I(233)]),
    ("%f|%.2f|%e|%E|%g|%G|%8.3f|%-8.3f|%+.1e|%v",
     [F(3.14159), F(3.14159), F(314.159), F(314.159), F(0.000012345), F(1e21), F(3.14159), F(3.14159), F(12345.678), F(2.5)]),
    ("%v|%v|%v|%v|%v|%v|%v|%v", [F(1e6), F(1e20), F(1e21), F(1e-7), F(1e-4), F(123456789.0), F(3.0), F(100000.0)]),
    ("%g|%g|%g|%g|%g|%v|%v", [F(1e-5), F(1e-4), F(123456.0), F(1234567.0), F(1e100), F(-0.0), F(5e-324)]),
    ("%.2g|%.10g|%.1f|%.3e|%6.0f|%G|%.3G|%.3g", [F(123.0), F(1.0), F(0.05), F(1.0005), F(2.5), F(1e-10), F(1e-10), F(1.0)]),
    ("%.0f|%.0f|%.0f|%e|%.0e|%#.0e|%#.0f|%#g|%#v", [F(0.5), F(1.5), F(2.5), F(0.0), F(5.0), F(5.0), F(5.0), F(1.0), F(1.0)]),
    ("%05.1f|%+05d|%-05d|%8.3e|%010.3f|% f|%+f|% 8.2f", [F(-3.14159), I(3), I(3), F(1234.5), F(-3.14159), F(1.5), F(1.5), F(1.5)]),
    ("%x|%X|%#x|%x|%#X|%.2x", [F(3.0), F(1e-7), F(1.0), F(-0.5), F(255.5), F(1.0 / 3)]),
    ("%s|%v|%d|%v", [F(1.5), I(9223372036854775807), I(-9223372036854775807 - 1), F(0.1)]),
    ("%05s|%-5s|%5.2s|%x|% x|%#x|%X|%# x", [S("ab"), S("cd"), S("xyz"), S("hi"), S("hi"), S("hi"), S("hi"), S("hi")]),
    ("%.3s|%.10s|%8.3s|%-8q|%08q|%8x|%-8x|%08x", [S("abcdef"), S("ab"), S("abcdef"), S("a"), S("a"), I(255), I(255), I(255)]),
    ("%q|%+q|%#q|%q|%#q", [S("a\"b\n"), S("h\u00e9llo \U0001F600"), S("back"), S("\x01\t\x7f"), S("a`b")]),
    ("%6.2v|%.2s|%.1q|%5t|%-5t|%x|%10x", [F(3.14159), S("h\u00e9llo"), S("abc"), B(True), B(False), S(""), S("")]),
    ("%010s|%-010s|%010v|%010q|%010t", [S("ab"), S("ab"), S("ab"), S("ab"), B(True)]),
    ("%t|%v|%d|%s", [B(True), B(False), B(True), B(True)]),
    ("%v|%s|%d|%q|%t|%T|%x|%5v|%-6v|", [N, N, N, N, N, N, N, N, N]),
    ("%T %T %T %T %T %T %T", [I(1), S("a"), F(1.5), B(True), L(I(1)), M(a=I(1)), I64(2)]),
    ("%d", [S("abc")]), ("%s", [I(1)]), ("%d %d", [I(1)]), ("%d", [I(1), I(2)]),
    ("%", [I(1)]), ("%!", []), ("%z %\u00e9", [I(3), S("x")]), ("%d%%|%5%|%-5%", [I(1)]),
    ("%d", [I(1), S("a"), N, L(I(1))]),
    ("%[1]d %[1]x %[5]d %[0]d %[x]d %d", [I(10), I(20)]),
    ("%[2]d %d %[1]d %d", [I(10), I(20)]),
    ("%[2]*[1]d|%[3]d", [I(12), I(5), I(7)]),
    ("%*d|%-*d|%.*f|%*d|%.*d|%-*d", [I(5), I(42), I(3), I(7), F(3.14159), S("x"), I(5), I(2), I(7), I(-10), I(1)]),
    ("%v|%+v|%s|%d", [M(b=I(2), a=S("x"), c=L(I(1), S("y"), N))] * 4),
    ("%v|%q|%s|%5s|%x|%X|% X|%#x", [L(I(1), L(I(2), I(3)), M(a=I(1))), L(S("a"), S("b")), L(S("ab"), I(1), F(2.5)),
                                   L(S("ab"), I(1)), L(S("ab"), I(1)), L(S("ab")), L(S("ab")), L(S("ab"))]),
    ("%v|%v|%#v|%#v|%#v|%#v|%#v", [L(), M(), M(a=I(1)), I(1), S("a"), L(I(1), S("x"), N), F(2.5)]),
    (None, [S("a"), I(1), I(2), S("b"), S("c"), F(3.5), B(True), N]),
    (None, [I(1), I(2), L(I(1)), L(I(1))]),
    (None, [S("a"), S("b")]),
    ("println", [S("a"), I(1), I(2), S("b")]),
    ("%5v|%-4v|%05v|%+v|%x", [L(I(1), S("ab")), M(a=I(1), b=S("x")), L(I(3)), L(F(1.5), I(-2)), M(k=S("v"))]),
    ("%.20f|%.15e|%.17g|%b|%b|%20.10e|%-12g|", [F(0.1), F(1.0 / 3), F(0.1), F(1.0), F(0.0), F(-123.456), F(1e-300)]),
    ("%.6U|%#.6U|%#U|%+q|%#q|%5c|%-3c|", [I(0x1F600), I(0x41), I(0x7), I(0x1F600), I(0x41), I(0x263A), I(0x41)]),
    ("%#o|%#x|%#X|%# x|%#b|%x|%X|%o", [I(0), I(0), I(-1), I(255), I(0), I64(-9223372036854775807 - 1), I(3054), I(-9)]),
    ("%t|%5.1t|%q|%v|%d", [S("true"), B(True), B(False), I64(7), I64(-7)]),
    ("%s|%10.4v|%-10s|%.0s|%.5x", [S("\u65e5\u672c\u8a9e"), S("abcdefgh"), S("\u00e9t\u00e9"), S("gone"), S("abcdefgh")]),
    ("%e|%E|%.3e|%g|%G|%.1g|%.0g|%#.3g|%#.3x", [F(1e300), F(-1e-300), F(9.9995), F(1e21), F(1e-5), F(0.15), F(250.0), F(2.0), F(3.0)]),
    ("%v %v %v %v %v", [F(123456.7), F(1234567.0), F(0.00001), F(0.000123), F(-1e6)]),
    ("%6.2f%%|%+.3d|% .3d|%x|%.3x|%8.3x", [F(99.5), I(7), I(7), S("\xe2\x98\x83"), I(1), I(255)]),
    ("%[3]v %[1]v %v|%[1]*d", [S("a"), S("b"), S("c"), I(4)]),
    ("%-[1]*d|%.[2]*[1]d|%[1]q", [I(3), I(5)]),
    (None, [N, N]), (None, [S("a"), N, S("b")]), (None, [F(1.5), S("x"), B(False), L()]),
]

def go_str(s):
    out = '"'
    s = s.encode('latin-1', 'backslashreplace').decode('unicode_escape') if '\\u' in s or '\\x' in s else s
    for ch in s:
        o = ord(ch)
        if ch == '"': out += '\\"'
        elif ch == '\\': out += '\\\\'
        elif 0x20 <= o < 0x7f: out += ch
        elif o < 0x10000: out += '\\u%04x' % o
        else: out += '\\U%08x' % o
    return out + '"'

def tmpl(a):
    k = a[0]
    if k == 'i': return str(a[1])
    if k == 'i64': return '(int64 %d)' % a[1]
    if k == 'f':
        r = repr(a[1])
        if '.' not in r and 'e' not in r: r += '.0'
        return r
    if k == 's': return go_str(a[1])
    if k == 'b': return 'true' if a[1] else 'false'
    if k == 'n': return 'nil'
    if k == 'l': return '(list %s)' % ' '.join(tmpl(x) for x in a[1])
    if k == 'm': return '(dict %s)' % ' '.join('%s %s' % (go_str(key), tmpl(v)) for key, v in a[1].items())

def cstr(s):
    out = '"'
    for b in s.encode('utf-8', 'surrogateescape'):
        c = chr(b)
        if c == '"': out += '\\"'
        elif c == '\\': out += '\\\\'
        elif 0x20 <= b < 0x7f and c != '?': out += c
        else: out += '\\%03o' % b
    return out + '"'

def cxx(a):
    k = a[0]
    if k == 'i': return 'I(%dLL)' % a[1] if a[1] > -2**63 else 'I(INT64_MIN)'
    if k == 'i64': return 'I64(%dLL)' % a[1] if a[1] > -2**63 else 'I64(INT64_MIN)'
    if k == 'f': return 'F(%r)' % a[1]
    if k == 's': return 'S(%s)' % cstr(a[1])
    if k == 'b': return 'B(%s)' % ('true' if a[1] else 'false')
    if k == 'n': return 'N()'
    if k == 'l': return 'L({%s})' % ', '.join(cxx(x) for x in a[1])
    if k == 'm': return 'M({%s})' % ', '.join('{%s, %s}' % (cstr(key), cxx(v)) for key, v in a[1].items())

docs = []
for n, (f, args) in enumerate(CASES):
    ops = ' '.join(tmpl(a) for a in args)
    if f is None: t = '{{ print %s }}' % ops
    elif f == 'println': t = '{{ println %s }}' % ops
    else: t = '{{ printf %s %s }}' % (go_str(f), ops)
    docs.append({'name': str(n), 'template': t, 'data': {}})
res = subprocess.run([sys.argv[1]], input=json.dumps(docs).encode(), capture_output=True, check=True)
print('// Recorded from the reference engine by tests/conformance/yaml/record_format_cases.py.')
for (f, args), line in zip(CASES, res.stdout.decode().splitlines()):
    r = json.loads(line)
    if r.get('failed'): sys.exit('case failed: %s %s' % (f, r))
    fmt = 'nullptr' if f is None else ('"\\n"' if f == 'println' else cstr(f))
    print('{%s, {%s}, %s},' % (fmt, ', '.join(cxx(a) for a in args), cstr(r['output'])))
