package com.example.real;

import java.util.Arrays;
import java.util.concurrent.CountDownLatch;

/**
 * Run as a service: the first main call runs until a second call (the stop arguments) releases it.
 * Start arguments "exit N" end the application with System.exit(N) at once, "throw" makes main throw;
 * stop arguments "slow N" take N seconds before they release the first call.
 */
public final class Service {
    private static final CountDownLatch STOP = new CountDownLatch(1);
    private static volatile boolean started;

    private Service() {
    }

    public static void main(String[] args) throws InterruptedException {
        if (started) {
            Report.line("stop", Arrays.toString(args));
            if (args.length == 2 && args[0].equals("slow")) {
                Thread.sleep(Integer.parseInt(args[1]) * 1000L);
            }
            STOP.countDown();
            return;
        }
        started = true;
        Runtime.getRuntime().addShutdownHook(new Thread(() -> Report.line("shutdown", "hook")));
        Report.line("start", Arrays.toString(args));
        if (args.length == 2 && args[0].equals("exit")) {
            System.exit(Integer.parseInt(args[1]));
        }
        if (args.length == 1 && args[0].equals("throw")) {
            throw new IllegalStateException("service failed");
        }
        STOP.await();
        Report.line("main", "end");
    }
}
