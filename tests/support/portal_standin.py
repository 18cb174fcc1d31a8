'''A stand-in for the desktop portal, for the Wayland tests.

A python3-dbusmock template: it owns org.freedesktop.portal.Desktop and
serves the ScreenCast, RemoteDesktop and GlobalShortcuts portals as the
GNOME portal does, accepting every request without a dialog and handing the
calls on to mutter's own org.gnome.Mutter.ScreenCast and RemoteDesktop
interfaces. Run: python3 -m dbusmock --template portal_standin.py

Extra, for the tests (interface org.glintwell.PortalStandIn):
  OfferShortcuts(b) serves the GlobalShortcuts portal from then on
  Activate(s id)   emits GlobalShortcuts.Activated for the bound shortcut
  Calls() -> as    the portal calls so far, with the options that matter
'''

import os
import socket

import dbus
import dbus.service

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/standin'
MAIN_IFACE = 'org.glintwell.PortalStandIn'
SYSTEM_BUS = False

DESKTOP_PATH = '/org/freedesktop/portal/desktop'
SCREEN_CAST = 'org.freedesktop.portal.ScreenCast'
REMOTE_DESKTOP = 'org.freedesktop.portal.RemoteDesktop'
SHORTCUTS = 'org.freedesktop.portal.GlobalShortcuts'
REQUEST = 'org.freedesktop.portal.Request'
SESSION = 'org.freedesktop.portal.Session'
MUTTER_CAST = 'org.gnome.Mutter.ScreenCast'
MUTTER_REMOTE = 'org.gnome.Mutter.RemoteDesktop'
MONITOR = os.environ.get('STANDIN_MONITOR', 'Meta-0')


def sender_part(sender):
    return sender[1:].replace('.', '_')


class Plain(dbus.service.Object):
    # dbusmock replaces dbus-python's method lookup with one that looks in
    # these first; empty, it falls back to the usual one.
    methods = {}
    interface = None


class Request(Plain):
    def __init__(self, conn, path):
        super().__init__(conn, path)

    @dbus.service.signal(REQUEST, signature='ua{sv}')
    def Response(self, code, results):
        pass

    @dbus.service.method(REQUEST, in_signature='', out_signature='')
    def Close(self):
        self.remove_from_connection()


class Session(Plain):
    def __init__(self, portal, path, kind):
        super().__init__(portal.conn, path)
        self.portal = portal
        self.kind = kind
        self.cursor_mode = 1
        self.devices = 0
        self.mutter_remote = None
        self.mutter_cast = None
        self.streams = []  # (node id, stream object path, parameters)
        self.shortcuts = []

    @dbus.service.signal(SESSION, signature='a{sv}')
    def Closed(self, details):
        pass

    @dbus.service.method(SESSION, in_signature='', out_signature='')
    def Close(self):
        self.stop()
        self.remove_from_connection()

    def stop(self):
        for path in (self.mutter_remote, self.mutter_cast):
            if path:
                try:
                    iface = MUTTER_REMOTE if path == self.mutter_remote else MUTTER_CAST
                    dbus.Interface(self.portal.bus.get_object(iface, path),
                                   iface + '.Session').Stop()
                except dbus.DBusException:
                    pass
        self.mutter_remote = self.mutter_cast = None


class Portal(Plain):
    '''The shared parts; the three portals are subclasses below, as they
    share method names (dbus-python finds each by its interface).'''

    def __init__(self, conn, bus):
        super().__init__(conn, DESKTOP_PATH)
        self.conn = conn
        self.bus = bus
        self.sessions = {}
        self.calls = []
        self.restore_serial = 0
        self.offer_shortcuts = False  # as GNOME before 48

    def request(self, sender, options):
        token = str(options.get('handle_token', 'standin'))
        path = f'/org/freedesktop/portal/desktop/request/{sender_part(sender)}/{token}'
        return Request(self.conn, path), path

    def respond(self, request, results, code=0):
        # After the method's reply has gone out, as the real portal does.
        from gi.repository import GLib

        def emit():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature='sv'))
            request.remove_from_connection()
            return False
        GLib.timeout_add(10, emit)

    def new_session(self, sender, options, kind):
        token = str(options.get('session_handle_token', 'session'))
        path = f'/org/freedesktop/portal/desktop/session/{sender_part(sender)}/{token}'
        self.sessions[path] = Session(self, path, kind)
        return path

    def create_session(self, kind, options, sender):
        request, path = self.request(sender, options)
        session = self.new_session(sender, options, kind)
        self.calls.append(f'{kind}.CreateSession')
        self.respond(request, {'session_handle': dbus.String(session)})
        return path

    def select_sources(self, session_path, options, sender):
        request, path = self.request(sender, options)
        session = self.sessions[str(session_path)]
        session.cursor_mode = int(options.get('cursor_mode', 1))
        restore = options.get('restore_token')
        self.calls.append(f'ScreenCast.SelectSources cursor_mode={session.cursor_mode} '
                          f'persist_mode={int(options.get("persist_mode", 0))} '
                          f'restore_token={"yes" if restore else "no"}')
        self.respond(request, {})
        return path

    def start(self, session_path, options, sender):
        '''Starts mutter's sessions; the Response follows once the stream
        has its PipeWire node.'''
        request, path = self.request(sender, options)
        session = self.sessions[str(session_path)]
        self.calls.append(f'{session.kind}.Start')
        cast_options = {}
        if session.kind == 'RemoteDesktop':
            remote = dbus.Interface(self.bus.get_object(MUTTER_REMOTE, '/org/gnome/Mutter/RemoteDesktop', introspect=False),
                                    MUTTER_REMOTE)
            session.mutter_remote = str(remote.CreateSession())
            session_id = self.bus.get_object(MUTTER_REMOTE, session.mutter_remote).Get(
                MUTTER_REMOTE + '.Session', 'SessionId', dbus_interface=dbus.PROPERTIES_IFACE)
            cast_options['remote-desktop-session-id'] = session_id
        cast = dbus.Interface(self.bus.get_object(MUTTER_CAST, '/org/gnome/Mutter/ScreenCast'),
                              MUTTER_CAST)
        session.mutter_cast = str(cast.CreateSession(dbus.Dictionary(cast_options, signature='sv')))
        # The portal's cursor modes are bits (1 hidden, 2 embedded, 4
        # metadata); mutter's are 0, 1 and 2.
        mutter_cursor = {1: 0, 2: 1, 4: 2}.get(session.cursor_mode, 0)
        cast_session = dbus.Interface(self.bus.get_object(MUTTER_CAST, session.mutter_cast),
                                      MUTTER_CAST + '.Session')
        stream_path = str(cast_session.RecordMonitor(
            MONITOR, dbus.Dictionary({'cursor-mode': dbus.UInt32(mutter_cursor)}, signature='sv')))
        stream = self.bus.get_object(MUTTER_CAST, stream_path)
        parameters = stream.Get(MUTTER_CAST + '.Stream', 'Parameters',
                                dbus_interface=dbus.PROPERTIES_IFACE)

        def added(node_id):
            session.streams = [(int(node_id), stream_path, parameters)]
            x, y = parameters.get('position', (0, 0))
            w, h = parameters.get('size', (0, 0))
            results = {
                'streams': dbus.Array([dbus.Struct((dbus.UInt32(node_id), dbus.Dictionary({
                    'position': dbus.Struct((dbus.Int32(x), dbus.Int32(y))),
                    'size': dbus.Struct((dbus.Int32(w), dbus.Int32(h))),
                    'source_type': dbus.UInt32(1)}, signature='sv')))], signature='(ua{sv})'),
            }
            if session.kind == 'RemoteDesktop':
                results['devices'] = dbus.UInt32(session.devices or 2)
            self.restore_serial += 1
            results['restore_token'] = dbus.String(f'standin-token-{self.restore_serial}')
            self.respond(request, results)
        self.bus.add_signal_receiver(added, 'PipeWireStreamAdded', MUTTER_CAST + '.Stream',
                                     MUTTER_CAST, stream_path)
        if session.mutter_remote:
            dbus.Interface(self.bus.get_object(MUTTER_REMOTE, session.mutter_remote),
                           MUTTER_REMOTE + '.Session').Start()
        else:
            cast_session.Start()
        return path


class ScreenCastPortal(Portal):
    @dbus.service.method(SCREEN_CAST, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
    def CreateSession(self, options, sender=None):
        return self.create_session('ScreenCast', options, sender)

    @dbus.service.method(SCREEN_CAST, in_signature='oa{sv}', out_signature='o', sender_keyword='sender')
    def SelectSources(self, session, options, sender=None):
        return self.select_sources(session, options, sender)

    @dbus.service.method(SCREEN_CAST, in_signature='osa{sv}', out_signature='o', sender_keyword='sender')
    def Start(self, session, parent, options, sender=None):
        return self.start(session, options, sender)

    @dbus.service.method(SCREEN_CAST, in_signature='oa{sv}', out_signature='h')
    def OpenPipeWireRemote(self, session, options):
        remote = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        remote.connect(os.path.join(os.environ['XDG_RUNTIME_DIR'], 'pipewire-0'))
        fd = dbus.types.UnixFd(remote.fileno())
        remote.close()
        return fd


class RemoteDesktopPortal(ScreenCastPortal):
    @dbus.service.method(REMOTE_DESKTOP, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
    def CreateSession(self, options, sender=None):
        return self.create_session('RemoteDesktop', options, sender)

    @dbus.service.method(REMOTE_DESKTOP, in_signature='oa{sv}', out_signature='o', sender_keyword='sender')
    def SelectDevices(self, session, options, sender=None):
        request, path = self.request(sender, options)
        self.sessions[str(session)].devices = int(options.get('types', 7))
        self.calls.append(f'RemoteDesktop.SelectDevices types={int(options.get("types", 7))}')
        self.respond(request, {})
        return path

    @dbus.service.method(REMOTE_DESKTOP, in_signature='osa{sv}', out_signature='o', sender_keyword='sender')
    def Start(self, session, parent, options, sender=None):
        return self.start(session, options, sender)

    @dbus.service.method(REMOTE_DESKTOP, in_signature='oa{sv}udd', out_signature='')
    def NotifyPointerMotionAbsolute(self, session_path, options, stream, x, y):
        session = self.sessions[str(session_path)]
        for node, stream_path, _ in session.streams:
            if node == int(stream):
                # Kept, and not introspected: the pointer may move ten times
                # a second.
                if not hasattr(session, 'pointer'):
                    session.pointer = dbus.Interface(
                        self.bus.get_object(MUTTER_REMOTE, session.mutter_remote, introspect=False),
                        MUTTER_REMOTE + '.Session')
                session.pointer.NotifyPointerMotionAbsolute(stream_path, float(x), float(y))
                return
        raise dbus.DBusException('no such stream', name='org.freedesktop.portal.Error.InvalidArgument')


class DesktopPortal(RemoteDesktopPortal):
    @dbus.service.method(SHORTCUTS, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
    def CreateSession(self, options, sender=None):
        return self.create_session('GlobalShortcuts', options, sender)

    @dbus.service.method(SHORTCUTS, in_signature='oa(sa{sv})sa{sv}', out_signature='o',
                         sender_keyword='sender')
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        request, path = self.request(sender, options)
        bound = []
        for shortcut_id, details in shortcuts:
            self.sessions[str(session)].shortcuts.append(str(shortcut_id))
            bound.append(dbus.Struct((shortcut_id, dbus.Dictionary({
                'description': details.get('description', ''),
                'trigger_description': dbus.String('stand-in')}, signature='sv'))))
        self.calls.append('GlobalShortcuts.BindShortcuts ' +
                          ' '.join(self.sessions[str(session)].shortcuts))
        self.respond(request, {'shortcuts': dbus.Array(bound, signature='(sa{sv})')})
        return path

    @dbus.service.signal(SHORTCUTS, signature='osta{sv}')
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        if interface in (SCREEN_CAST, REMOTE_DESKTOP):
            # mutter's own sessions are not remembered: version 4 for the
            # screen cast (restore tokens), 1 for the remote desktop.
            properties = {'version': dbus.UInt32(4 if interface == SCREEN_CAST else 1),
                          'AvailableSourceTypes': dbus.UInt32(1),
                          'AvailableCursorModes': dbus.UInt32(7)}
            if interface == REMOTE_DESKTOP:
                properties['AvailableDeviceTypes'] = dbus.UInt32(3)
            return properties
        if interface == SHORTCUTS and self.offer_shortcuts:
            return {'version': dbus.UInt32(1)}
        raise dbus.DBusException(f'no interface {interface}',
                                 name='org.freedesktop.DBus.Error.UnknownInterface')


def load(mock, parameters):
    bus = dbus.SessionBus()
    portal = DesktopPortal(mock.connection, bus)
    mock.portal = portal

    def activate(self, shortcut_id):
        for path, session in portal.sessions.items():
            if shortcut_id in session.shortcuts:
                portal.Activated(dbus.ObjectPath(path), shortcut_id, dbus.UInt64(0),
                                 dbus.Dictionary({}, signature='sv'))

    mock.AddMethod(MAIN_IFACE, 'Activate', 's', '', activate)
    def offer_shortcuts(self, offer):
        portal.offer_shortcuts = bool(offer)

    mock.AddMethod(MAIN_IFACE, 'Calls', '', 'as', lambda self: portal.calls)
    mock.AddMethod(MAIN_IFACE, 'OfferShortcuts', 'b', '', offer_shortcuts)
