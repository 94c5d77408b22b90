package com.example.real;

/** System.exit(3) from the main thread ("main") or from a thread of its own ("thread"). */
public final class Exit {
    private Exit() {
    }

    public static void main(String[] args) {
        Report.line("code-source", Exit.class.getProtectionDomain().getCodeSource().getLocation().toString());
        if (args.length > 0 && args[0].equals("thread")) {
            new Thread(() -> {
                Report.line("exit", "from thread");
                System.exit(3);
            }, "exiter").start();
            Report.pause(120000);
            Report.line("main", "not ended by System.exit");
            return;
        }
        Report.line("exit", "from main");
        System.exit(3);
    }
}
