#!/usr/bin/env python3
"""Runs the real show under Xvfb on the camera album (or, with --demo, the demo album) and
reports, per configuration, the largest resident size (VmHWM) and the CPU used (every thread, as
% of one core), sampled from /proc: the album's pages as the reference, then the gallery in each
engine with and without View Photos.

  gallery_run.py TAVROSS MAKECAMALBUM [--seconds S] [--pages N] [--display :N] [--size WxH]
                 [--smoothness K] [--only NAME] [--demo MAKEDEMO]

Everything runs in a temporary XDG_CONFIG_HOME with a camera album made there (24-megapixel
photos), so the user's own settings are never touched. Compare the figures of one run as ratios:
the machine's load changes CPU figures from run to run, far less their ratios."""
import argparse, json, os, shutil, struct, subprocess, sys, tempfile, time

KEY = 'software\\Orbanel\\TavroSS'
VER_NO = 440


def gallery_opts(engine, view_photos, smoothness):
    r = bytearray(80)
    r[0] = ord(engine)
    struct.pack_into('<h', r, 2, smoothness)
    struct.pack_into('<f', r, 4, 45.0)
    struct.pack_into('<iii', r, 8, 512, 1024, 6)        # half texture size, texture size, quality
    r[20] = ord('s')
    struct.pack_into('<h', r, 22, VER_NO)
    struct.pack_into('<iii', r, 24, 4, 12, 24)          # tile density, min and max photos
    for off in (36, 37, 55, 62, 39, 63):                 # every style
        r[off] = 1
    struct.pack_into('<ii', r, 40, 5, 4)                 # relative velocity, view seconds
    struct.pack_into('<f', r, 48, 3.0)
    r[53] = ord('r')
    r[54] = 1 if view_photos else 0
    r[56] = ord('1')
    r[58] = 1
    return bytes(r)


def find_key(keys, name):
    for k in keys:
        if k.lower() == name.lower():
            return k
    return None


def configure(config_dir, show_type, galopts):
    path = os.path.join(config_dir, 'Orbanel', 'registry.json')
    with open(path) as f:
        doc = json.load(f)
    values = doc['keys'][find_key(doc['keys'], KEY)]
    cfg_name = find_key(values, 'TavSSCfg')
    cfg = bytearray.fromhex(values[cfg_name]['value'])
    struct.pack_into('<i', cfg, 0, show_type)
    values[cfg_name]['value'] = cfg.hex()
    if galopts is not None:
        values[find_key(values, 'GalOpts') or 'GalOpts'] = {'type': 'binary', 'value': galopts.hex()}
    with open(path, 'w') as f:
        json.dump(doc, f)


def proc_stats(pid):
    try:
        with open('/proc/%d/status' % pid) as f:
            hwm = next(int(l.split()[1]) for l in f if l.startswith('VmHWM:'))
        with open('/proc/%d/stat' % pid) as f:
            fields = f.read().rsplit(')', 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])
        return hwm, ticks
    except (OSError, StopIteration, IndexError, ValueError):
        return None


def one_run(args, env, name):
    proc = subprocess.Popen([args.tavross, '/s'], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    hz = os.sysconf('SC_CLK_TCK')
    t0 = time.monotonic()
    last = None
    while time.monotonic() - t0 < args.seconds and proc.poll() is None:
        time.sleep(0.2)
        last = proc_stats(proc.pid) or last
    load = os.getloadavg()[0]
    proc.kill()
    proc.wait()
    if not last:
        print('%-28s did not run' % name, flush=True)
        return None
    hwm_mb = last[0] / 1024.0
    cpu = 100.0 * last[1] / hz / args.seconds
    print('%-28s largest resident %7.0f MB   CPU %5.0f %% of one core   (load %.1f)' % (name, hwm_mb, cpu, load),
          flush=True)
    return hwm_mb, cpu


def main():
    p = argparse.ArgumentParser()
    p.add_argument('tavross')
    p.add_argument('makecamalbum')
    p.add_argument('--seconds', type=float, default=60)
    p.add_argument('--pages', type=int, default=3)
    p.add_argument('--display', default=':58')
    p.add_argument('--size', default='1920x1080')
    p.add_argument('--smoothness', type=int, default=5)
    p.add_argument('--only', default='')
    p.add_argument('--demo', default='', help='makedemo: run on the demo album instead')
    args = p.parse_args()

    work = tempfile.mkdtemp(prefix='gallery_run.')
    xvfb = subprocess.Popen(['Xvfb', args.display, '-screen', '0', args.size + 'x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        config = os.path.join(work, 'config')
        env = dict(os.environ, DISPLAY=args.display, QT_QPA_PLATFORM='xcb', XDG_CONFIG_HOME=config)
        env.setdefault('TAVROSS_AUDIO_SINK', 'fakesink sync=true')
        made = subprocess.run([args.makecamalbum, os.path.join(work, 'album'), str(args.pages), '--use', '5'],
                              env=env, stdout=subprocess.DEVNULL)
        if made.returncode != 0:
            sys.exit('makecamalbum failed')
        if args.demo:
            # The camera album's settings stay; only the album changes.
            made = subprocess.run([args.demo, os.path.join(work, 'demo'), '--use'], env=env, stdout=subprocess.DEVNULL)
            if made.returncode != 0:
                sys.exit('makedemo failed')
        time.sleep(0.5)
        runs = [('pages', 0, None)]
        for engine, label in (('O', 'OpenGL'), ('9', 'Direct3D 9')):
            for view in (True, False):
                runs.append(('gallery %s, %s' % (label, 'View Photos' if view else 'no stops'), 2,
                             gallery_opts(engine, view, args.smoothness)))
        results = {}
        for name, show_type, galopts in runs:
            if args.only and args.only not in name:
                continue
            configure(config, show_type, galopts)
            results[name] = one_run(args, env, name)
        base = results.get('pages')
        if base:
            print('ratios to the pages (resident, CPU):')
            for name, r in results.items():
                if r and name != 'pages':
                    print('  %-28s %.2f  %.2f' % (name, r[0] / base[0], r[1] / max(base[1], 0.1)))
    finally:
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
