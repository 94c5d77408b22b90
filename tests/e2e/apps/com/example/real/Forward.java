package com.example.real;

import java.awt.Frame;
import java.io.File;
import java.lang.management.ManagementFactory;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;

/**
 * The running instance of forwardToRunningInstance: runs until the file named by its first argument
 * exists (at most two minutes). Each forwarded start it hears through onNewInstance becomes one
 * report line "forwarded" with the folder and the arguments, tab-separated. With app.window it shows
 * a frame, minimised, and reports each change of the frame's state ("window-state").
 */
public final class Forward {
    private Forward() {
    }

    public static void main(String[] args) throws Exception {
        File release = new File(args[0]);
        if (Boolean.getBoolean("app.window")) {
            SwingUtilities.invokeAndWait(() -> {
                JFrame frame = new JFrame("Korvane forward");
                frame.setSize(300, 200);
                frame.addWindowStateListener(e -> Report.line("window-state",
                        (e.getNewState() & Frame.ICONIFIED) != 0 ? "iconified" : "normal"));
                frame.setVisible(true);
                frame.setExtendedState(Frame.ICONIFIED);
            });
        }
        Report.line("start", ManagementFactory.getRuntimeMXBean().getName());
        long deadline = System.currentTimeMillis() + 120000;
        while (!release.exists() && System.currentTimeMillis() < deadline) {
            Thread.sleep(20);
        }
        Report.line("main", "end");
        System.exit(0);
    }

    public static void onNewInstance(String workingDirectory, String[] args) {
        StringBuilder line = new StringBuilder(workingDirectory);
        for (String arg : args) {
            line.append('\t').append(arg);
        }
        Report.line("forwarded", line.toString());
        Report.line("forwarded-thread", Thread.currentThread().getName());
    }

    /** Asks for a restart (System.exit with app.restartCode) when the first argument is "restart". */
    public static void restarting(String workingDirectory, String[] args) {
        if (args.length > 0 && args[0].equals("restart")) {
            Report.line("restarting", "now");
            System.exit(Integer.getInteger("app.restartCode", 3));
        }
        onNewInstance(workingDirectory, args);
    }

    public static void throwing(String workingDirectory, String[] args) {
        Report.line("throwing", String.valueOf(args.length));
        throw new IllegalStateException("refused on purpose");
    }
}
