package com.example.real;

import java.util.Arrays;
import java.util.concurrent.CountDownLatch;

/** Run as a service: the first main call runs until a second call (the stop arguments) releases it. */
public final class Service {
    private static final CountDownLatch STOP = new CountDownLatch(1);
    private static volatile boolean started;

    private Service() {
    }

    public static void main(String[] args) throws InterruptedException {
        if (started) {
            Report.line("stop", Arrays.toString(args));
            STOP.countDown();
            return;
        }
        started = true;
        Runtime.getRuntime().addShutdownHook(new Thread(() -> Report.line("shutdown", "hook")));
        Report.line("start", Arrays.toString(args));
        STOP.await();
        Report.line("main", "end");
    }
}
