#!/usr/bin/env python3
"""A page whose decoding children never answer: every JPEG-2000 decoding child of the show is stopped
(SIGSTOP) as it appears, and the run times how long after the start the first page is on screen,
against the decode limit; then SIGTERM, and the time until no process of the show's group is left.

  stopped_child.py TAVROSS --format jp2 [--limit-ms MS] [--display :N] [--size WxH] [--shot FILE]

--limit-ms: a shorter decode limit for the run (the test hook TAVROSS_TEST_DECODE_LIMIT_MS); the
  program's own limit when left out. Prints the first page's time, the limit, the children stopped,
  the exit code after SIGTERM and the time to the group's end."""
import argparse, os, signal, subprocess, sys, time

import show_response as sr


def main():
    p = argparse.ArgumentParser()
    p.add_argument('tavross')
    p.add_argument('--display', default=':97')
    p.add_argument('--size', default='1920x1080')
    p.add_argument('--limit-ms', type=int)
    p.add_argument('--shot', help='writes the screen half a second after the first page to this PPM file')
    sr.add_format_options(p)
    args = p.parse_args()
    sr.use_format_album(args)
    xvfb, d = sr.start_xvfb(args.display, args.size)
    try:
        root = sr.X.XDefaultRootWindow(d)
        w, h = (int(v) for v in args.size.split('x'))
        env = sr.show_env(args.display)
        if args.limit_ms:
            env['TAVROSS_TEST_DECODE_LIMIT_MS'] = str(args.limit_ms)
        t0 = time.monotonic()
        proc = subprocess.Popen([args.tavross, '/s'], env=env, start_new_session=True,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        stopped = set()
        first = None
        while time.monotonic() - t0 < 240 and proc.poll() is None:
            for kid in sr.decoding_children(proc.pid) - stopped:
                os.kill(kid, signal.SIGSTOP)
                stopped.add(kid)
            if first is None and sr.middle_row_colours(d, root, w, h) > 1:
                first = time.monotonic() - t0
                break
            time.sleep(0.005)
        time.sleep(0.5)
        if args.shot:
            sr.save_shot(d, root, w, h, args.shot)
        term = time.monotonic()
        os.kill(proc.pid, signal.SIGTERM)
        code = proc.wait(30)
        while sr.group_alive(proc.pid) and time.monotonic() - term < 20:
            time.sleep(0.002)
        gone = time.monotonic() - term
        limit = (args.limit_ms or 90000) / 1000.0
        print('first page after %s s (limit %.1f s, ratio %s); %d children stopped; '
              'SIGTERM: code %d, group gone in %.0f ms; load %.1f'
              % ('%.2f' % first if first else 'never', limit, '%.3f' % (first / limit) if first else '-',
                 len(stopped), code, gone * 1000, os.getloadavg()[0]))
        err = proc.stderr.read().decode(errors='replace').strip()
        if err:
            print('stderr: ' + err.replace('\n', ' | '))
    finally:
        xvfb.kill()


if __name__ == '__main__':
    main()
