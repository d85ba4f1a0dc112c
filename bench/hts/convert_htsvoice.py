#!/usr/bin/env python3
"""Converts a single-file parametric voice (a text header of [GLOBAL],
[STREAM] and [POSITION] sections, then [DATA]) with a mel-cepstrum and a
log F0 stream into the engine's model directory, for benchmarks only:

    convert_htsvoice.py VOICE.htsvoice OUTDIR

Trees are copied as they are; duration, mel-cepstrum and log F0
distributions get the count fields of the engine's files; the windows are
written as float32 files; of the GV distributions the one for long
utterances is kept (the engine has one per stream). The voice has no band
aperiodicity: a one-leaf stream of order 0 stands in for it.
"""
import os
import re
import struct
import sys


def main(path, out):
    data = open(path, 'rb').read()
    at = data.index(b'[DATA]\n')
    head = data[:at].decode()
    body = data[at + len(b'[DATA]\n'):]
    pos = {}
    for k, v in re.findall(r'^([A-Z0-9_\[\]]+):(.*)$', head, re.M):
        pos[k] = v

    def section(key, i=0):
        a, b = pos[key].split(',')[i].split('-')
        return body[int(a):int(b) + 1]

    nstate = int(pos['NUM_STATES'])
    order = int(pos['VECTOR_LENGTH[MCP]']) - 1
    os.makedirs(out, exist_ok=True)

    def write(name, b):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(b)

    write('tree-duration.inf', section('DURATION_TREE'))
    write('tree-mcep.inf', section('STREAM_TREE[MCP]'))
    write('tree-logF0.inf', section('STREAM_TREE[LF0]'))
    write('tree-bndap.inf', ''.join('{*}[%d]\n"ap_s%d_1"\n' % (j, j)
                                    for j in range(2, nstate + 2)).encode())
    write('duration.pdf', struct.pack('<i', nstate) + section('DURATION_PDF'))
    nwin = int(pos['NUM_WINDOWS[MCP]'])
    write('mcep.pdf', struct.pack('<i', (order + 1) * nwin) + section('STREAM_PDF[MCP]'))
    # Log F0: per pdf the means and variances of the windows, then the
    # voiced weight; the engine keeps mean, variance, voiced and unvoiced
    # weight per window.
    lf = section('STREAM_PDF[LF0]')
    lwin = int(pos['NUM_WINDOWS[LF0]'])
    counts = struct.unpack('<%di' % nstate, lf[:4 * nstate])
    vals = struct.unpack('<%df' % ((len(lf) - 4 * nstate) // 4), lf[4 * nstate:])
    n = 2 * lwin + 1
    rows = []
    for p in range(sum(counts)):
        r = vals[n * p:n * p + n]
        w = min(max(r[2 * lwin], 0.0), 1.0)
        for s in range(lwin):
            rows.append(struct.pack('<4f', r[s], r[lwin + s], w, 1.0 - w))
    write('logF0.pdf', struct.pack('<i', lwin) + lf[:4 * nstate] + b''.join(rows))
    write('bndap.pdf', struct.pack('<i', 1) + struct.pack('<%di' % nstate, *([1] * nstate)) +
          b''.join(struct.pack('<2f', 0.0, 1.0) for _ in range(nstate)))
    for stream, prefix in (('MCP', 'mcep_d'), ('LF0', 'logF0_d')):
        for i, w in enumerate(pos['STREAM_WIN[%s]' % stream].split(',')[1:], 1):
            words = section('STREAM_WIN[%s]' % stream, i).split()
            coefs = [float(x) for x in words[1:1 + int(words[0])]]
            write('%s%d.win' % (prefix, i), struct.pack('<%df' % len(coefs), *coefs))

    def gv(key, dims, pdf):
        b = section(key)
        k = struct.unpack('<i', b[:4])[0]
        pdf = min(pdf, k)
        v = struct.unpack('<%df' % (2 * dims), b[4 + (pdf - 1) * 8 * dims:4 + pdf * 8 * dims])
        return struct.pack('<%dd' % (2 * dims), *v)

    # The pdfs the GV trees give utterances of more than nine syllables and
    # more than seven words.
    write('gv-mcep%d.pdf' % order, gv('GV_PDF[MCP]', order + 1, 2))
    write('gv-lf0.pdf', gv('GV_PDF[LF0]', 1, 1))


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
