package com.example.real;

import java.lang.management.ManagementFactory;
import java.lang.reflect.Field;
import java.lang.reflect.Method;

/** Reports whether reflection into java.lang is open to it, its native access, and its JVM options. */
public final class Opens {
    private Opens() {
    }

    public static void main(String[] args) throws Exception {
        Report.line("java", System.getProperty("java.specification.version"));
        try {
            Field value = String.class.getDeclaredField("value");
            value.setAccessible(true);
            Report.line("reflection", "open");
        } catch (RuntimeException e) {
            Report.line("reflection", "refused " + e.getClass().getName());
        }
        try {
            Object module = Class.class.getMethod("getModule").invoke(Opens.class);
            Method enabled = module.getClass().getMethod("isNativeAccessEnabled");
            Report.line("native-access", String.valueOf(enabled.invoke(module)));
        } catch (NoSuchMethodException e) {
            Report.line("native-access", "unknown to this release");
        }
        for (String key : new String[] {"from.env", "both"}) {
            Report.line("property " + key, String.valueOf(System.getProperty(key)));
        }
        for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            Report.line("jvm-argument", option);
        }
    }
}
