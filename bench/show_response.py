#!/usr/bin/env python3
"""Times the real show under Xvfb: how long after the start the first page is on screen, and how
long after a 50-pixel mouse movement, made 20 ms after Right, the show has ended.

  show_response.py TAVROSS [--runs N] [--settle S] [--display :N] [--size WxH]
  show_response.py TAVROSS --gallery S [--runs N] ...   (G after the first page, the movement S seconds
                                                        later, while the gallery hangs its pictures)
  show_response.py TAVROSS --at S [--runs N] ...   (the movement S seconds after the start, whatever is on
                                                  screen then: the first page may still be decoding)
  show_response.py TAVROSS --memory SECONDS   (max RSS of one show of that length, by /usr/bin/time -v)
  show_response.py TAVROSS --gallery S --engine O|9 [--no-stops]   (first writes the gallery options with
      that engine, the rest at their defaults; --no-stops turns View Photos off, since the photo window
      of a stop takes the mouse and a movement then does not end the show)
  show_response.py TAVROSS --pattern FILE ...   (first writes FILE into the settings as the show's own
      background pattern, in place of the album's: a large picture times the start while it decodes;
      signal_end.py takes it too)
  show_response.py TAVROSS --shot FILE ...   (half a second after the first page, writes the screen to
      FILE as a binary PPM, FILE-2 and so on for the later runs: to compare what two builds show)

The album and its settings come from $XDG_CONFIG_HOME (tools/makecamalbum FOLDER 3 --use 600), or
with --format EXT from an album of --pages pages (default 2) of photos in that format that
makecamalbum (--makecamalbum, by default beside TAVROSS or in its tools/ folder) makes once under
--albums, with settings of its own there.
--settle: seconds between the first page and the Right key (0: at once; longer lets the next page
be decoded ahead). The first page counts as shown when the screen's middle row holds photo content
(many distinct colours)."""
import argparse, atexit, ctypes, json, os, shutil, subprocess, sys, tempfile, time

from gallery_run import KEY, find_key, gallery_opts

X = ctypes.CDLL('libX11.so.6')
XT = ctypes.CDLL('libXtst.so.6')
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XGetImage.restype = ctypes.c_void_p
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
X.XKeysymToKeycode.restype = ctypes.c_ubyte
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XFree.argtypes = [ctypes.c_void_p]
XT.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
XT.XTestFakeRelativeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
XK_Right = 0xff53
XK_g = 0x67


class XImage(ctypes.Structure):
    _fields_ = [('w', ctypes.c_int), ('h', ctypes.c_int), ('xo', ctypes.c_int), ('fmt', ctypes.c_int),
                ('data', ctypes.c_void_p), ('bo', ctypes.c_int), ('bu', ctypes.c_int), ('bbo', ctypes.c_int),
                ('bp', ctypes.c_int), ('depth', ctypes.c_int), ('bpl', ctypes.c_int), ('bpp', ctypes.c_int)]


def middle_row_colours(d, root, w, h):
    img = X.XGetImage(d, root, 0, h // 2, w, 1, 0xffffffff, 2)
    if not img:
        return 0
    xi = XImage.from_address(img)
    row = ctypes.string_at(xi.data, w * 4)
    colours = len({row[i:i + 3] for i in range(0, len(row), 4)})
    X.XFree(ctypes.c_void_p(xi.data))
    X.XFree(ctypes.c_void_p(img))
    return colours


def decoding_children(pid):
    """The process ids of the show's decoding children (JPEG-2000 decodes) alive now."""
    found = set()
    try:
        tasks = os.listdir('/proc/%d/task' % pid)
    except OSError:
        return found
    for t in tasks:
        try:
            with open('/proc/%d/task/%s/children' % (pid, t)) as f:
                kids = [int(k) for k in f.read().split()]
        except OSError:
            continue
        for k in kids:
            try:
                with open('/proc/%d/comm' % k) as f:
                    # tavross-image-load, cut to the 15 characters a name keeps; image-load before it.
                    if f.read().strip() in ('tavross-image-l', 'image-load'):
                        found.add(k)
            except OSError:
                pass
    return found


def save_shot(d, root, w, h, path):
    """The whole screen as a binary PPM (24-bit RGB)."""
    img = X.XGetImage(d, root, 0, 0, w, h, 0xffffffff, 2)
    if not img:
        return
    xi = XImage.from_address(img)
    rows = ctypes.string_at(xi.data, xi.bpl * h)
    rgb = bytearray(w * h * 3)
    for y in range(h):
        row = rows[y * xi.bpl:y * xi.bpl + w * 4]
        out = memoryview(rgb)[y * w * 3:(y + 1) * w * 3]
        out[0::3], out[1::3], out[2::3] = row[2::4], row[1::4], row[0::4]
    X.XFree(ctypes.c_void_p(xi.data))
    X.XFree(ctypes.c_void_p(img))
    with open(path, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (w, h))
        f.write(rgb)


def start_xvfb(display, size):
    xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', size + 'x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        d = X.XOpenDisplay(display.encode())
        if d:
            return xvfb, d
        time.sleep(0.02)
    xvfb.kill()
    sys.exit('Xvfb did not start')


def group_alive(pgid):
    """True while any process of the group is left."""
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def show_env(display):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM='xcb')
    env.setdefault('TAVROSS_AUDIO_SINK', 'fakesink sync=true')
    return env


def add_format_options(p):
    p.add_argument('--format', help='show an album of 24-megapixel photos in this format (makecamalbum --format)')
    p.add_argument('--pages', type=int, default=2, help='with --format: pages of nine photos')
    p.add_argument('--albums', default=os.path.join(tempfile.gettempdir(), 'tavross-bench-albums'),
                   help='with --format: where the albums are made once and kept')
    p.add_argument('--makecamalbum', help='with --format: the tool (default: beside TAVROSS or in its tools/)')
    p.add_argument('--pattern', help="a picture file written into the settings as the show's background pattern")


def use_format_album(args):
    """With --format: the album of that format, made once under --albums with settings of its own
    that choose it, becomes the one shown ($XDG_CONFIG_HOME of the runs that follow). With
    --pattern, the settings shown with then take the file as their own background pattern."""
    if args.format:
        use_camera_album(args)
    if args.pattern:
        choose_pattern(args.pattern)


def use_camera_album(args):
    folder = os.path.join(os.path.abspath(args.albums), '%s-%dp' % (args.format.lstrip('.').lower(), args.pages))
    config = os.path.join(folder, 'config')
    if not os.path.exists(os.path.join(folder, 'camera.tvb')) or not os.path.exists(os.path.join(config, 'Orbanel')):
        tool = args.makecamalbum
        if not tool:
            here = os.path.dirname(os.path.abspath(args.tavross))
            tool = next((t for t in (os.path.join(here, 'tools', 'makecamalbum'), os.path.join(here, 'makecamalbum'))
                         if os.path.exists(t)), None)
        if not tool:
            sys.exit('makecamalbum not found beside %s: give --makecamalbum' % args.tavross)
        print('making the %s album in %s' % (args.format, folder), flush=True)
        subprocess.run([tool, folder, str(args.pages), '--use', '600', '--format', args.format],
                       env=dict(os.environ, XDG_CONFIG_HOME=config), check=True, stdout=subprocess.DEVNULL)
    # A copy for this run: --pattern or --engine must not stay in the kept settings for later runs.
    own = tempfile.mkdtemp(prefix='tavross-bench-config-')
    atexit.register(shutil.rmtree, own, True)
    shutil.copytree(config, own, dirs_exist_ok=True)
    os.environ['XDG_CONFIG_HOME'] = own


def choose_engine(engine, stops):
    config = os.environ.get('XDG_CONFIG_HOME') or os.path.expanduser('~/.config')
    path = os.path.join(config, 'Orbanel', 'registry.json')
    with open(path) as f:
        doc = json.load(f)
    values = doc['keys'][find_key(doc['keys'], KEY)]
    values[find_key(values, 'GalOpts') or 'GalOpts'] = {'type': 'binary', 'value': gallery_opts(engine, stops, 5).hex()}
    with open(path, 'w') as f:
        json.dump(doc, f)


def choose_pattern(path):
    """The settings' own background (TavSSCfg's flag at byte 15) with the pattern file path."""
    config = os.environ.get('XDG_CONFIG_HOME') or os.path.expanduser('~/.config')
    reg = os.path.join(config, 'Orbanel', 'registry.json')
    with open(reg) as f:
        doc = json.load(f)
    values = doc['keys'][find_key(doc['keys'], KEY)]
    cfg_name = find_key(values, 'TavSSCfg')
    if not cfg_name:
        sys.exit('no TavSSCfg in %s: choose an album first' % reg)
    cfg = bytearray.fromhex(values[cfg_name]['value'])
    cfg[15] = 1
    values[cfg_name]['value'] = cfg.hex()
    values[find_key(values, 'BkgPFile') or 'BkgPFile'] = {'type': 'string', 'value': os.path.abspath(path)}
    with open(reg, 'w') as f:
        json.dump(doc, f)


def one_run(args, d, root, w, h, run=1):
    t0 = time.monotonic()
    proc = subprocess.Popen([args.tavross, '/s'], env=show_env(args.display),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first = None
    window = None
    # With --at the movement comes then, whatever the show is doing: the page shown or not.
    while time.monotonic() - t0 < (30 if args.at is None else args.at):
        if proc.poll() is not None:
            return None, None, 'ended by itself'
        colours = middle_row_colours(d, root, w, h)
        if window is None and colours > 1:
            window = time.monotonic() - t0
        if colours > 300:
            first = time.monotonic() - t0
            break
        time.sleep(0.005)
    args.window_ms = -1 if window is None else window * 1000
    if args.at is not None:
        time.sleep(max(0.0, t0 + args.at - time.monotonic()))
        if proc.poll() is not None:
            return first, None, 'ended by itself'
    elif first is None:
        proc.kill()
        return None, None, 'no page within 30 s'
    else:
        if args.shot:
            time.sleep(0.5)
            save_shot(d, root, w, h, args.shot if run == 1 else '%s-%d' % (args.shot, run))
        time.sleep(args.settle)
        key = X.XKeysymToKeycode(d, XK_g if args.gallery is not None else XK_Right)
        XT.XTestFakeKeyEvent(d, key, 1, 0)
        XT.XTestFakeKeyEvent(d, key, 0, 0)
        X.XSync(d, 0)
        time.sleep(0.020 if args.gallery is None else args.gallery)
    XT.XTestFakeRelativeMotionEvent(d, 50, 0, 0)
    X.XSync(d, 0)
    moved = time.monotonic()
    gone = None
    while proc.poll() is None and time.monotonic() - moved < 10:
        if gone is None and middle_row_colours(d, root, w, h) <= 1:
            gone = time.monotonic() - moved
        time.sleep(0.001)
    ended = time.monotonic() - moved
    args.gone_ms = -1 if gone is None else gone * 1000
    if proc.poll() is None:
        proc.kill()
        return first, None, 'still running 10 s after the movement'
    return first, ended, ''


def memory_run(args, d):
    proc = subprocess.Popen(['/usr/bin/time', '-v', args.tavross, '/s'], env=show_env(args.display),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    time.sleep(args.memory)
    XT.XTestFakeRelativeMotionEvent(d, 50, 0, 0)
    X.XSync(d, 0)
    _, err = proc.communicate(timeout=60)
    for line in err.splitlines():
        if 'Maximum resident' in line or 'Elapsed' in line or 'Major' in line or 'Minor' in line:
            print(line.strip())


def main():
    p = argparse.ArgumentParser()
    p.add_argument('tavross')
    p.add_argument('--runs', type=int, default=5)
    p.add_argument('--settle', type=float, default=0.0)
    p.add_argument('--display', default=':57')
    p.add_argument('--size', default='1920x1080')
    p.add_argument('--memory', type=float, default=0.0)
    p.add_argument('--gallery', type=float, default=None,
                   help='press G instead of Right and move the mouse this many seconds later')
    p.add_argument('--engine', choices=['O', '9'], help='the gallery engine, written into the settings first')
    p.add_argument('--no-stops', action='store_true', help='with --engine: View Photos off')
    p.add_argument('--at', type=float, default=None,
                   help='move the mouse this many seconds after the start instead of after the first page and Right')
    p.add_argument('--shot', help='half a second after the first page, the screen as a PPM file')
    add_format_options(p)
    args = p.parse_args()
    use_format_album(args)
    if args.engine:
        choose_engine(args.engine, not args.no_stops)
    args.window_ms = args.gone_ms = -1
    w, h = (int(v) for v in args.size.split('x'))
    xvfb, d = start_xvfb(args.display, args.size)
    try:
        root = X.XDefaultRootWindow(d)
        if args.memory > 0:
            memory_run(args, d)
            return
        for i in range(args.runs):
            load = os.getloadavg()[0]
            first, ended, why = one_run(args, d, root, w, h, i + 1)
            fmt = lambda v: '-' if v is None else '%.0f ms' % (v * 1000)
            print('run %d: load %.1f  window %.0f ms  first page %s  after the movement: window gone %.0f ms, '
                  'process ended %s %s' % (i + 1, load, args.window_ms, fmt(first), args.gone_ms, fmt(ended), why),
                  flush=True)
            time.sleep(0.5)
    finally:
        xvfb.terminate()


if __name__ == '__main__':
    main()
