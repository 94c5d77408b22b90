package com.example.real;

import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.Font;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.SwingConstants;
import javax.swing.SwingUtilities;

/** A Swing frame titled by app.title, shown after app.delayMillis; the application ends after app.seconds. */
public final class Window {
    private Window() {
    }

    public static void main(String[] args) throws Exception {
        Report.pause(Long.getLong("app.delayMillis", 0L));
        String title = System.getProperty("app.title", "Korvane real window");
        SwingUtilities.invokeAndWait(() -> {
            JFrame frame = new JFrame(title);
            JLabel label = new JLabel("Swing on " + System.getProperty("java.version"), SwingConstants.CENTER);
            label.setFont(label.getFont().deriveFont(Font.BOLD, 22f));
            label.setOpaque(true);
            label.setBackground(new Color(0x2e, 0x7d, 0x32));
            label.setForeground(Color.WHITE);
            frame.getContentPane().add(label, BorderLayout.CENTER);
            frame.setSize(420, 260);
            frame.setLocation(40, 40);
            frame.setDefaultCloseOperation(JFrame.EXIT_ON_CLOSE);
            frame.setVisible(true);
        });
        Report.line("window", "shown");
        Report.pause(Long.getLong("app.seconds", 6L) * 1000);
        Report.line("window", "closing");
        System.exit(0);
    }
}
